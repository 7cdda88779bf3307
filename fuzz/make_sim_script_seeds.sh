#!/bin/sh
# Seeds for fuzz_sim_script (and fuzz_sim_record, which reads the same
# scripts): one of each step, comments, blank lines and bad lines.
set -eu
mkdir -p "$1"
printf 'after 700\ntap 120,300\ndrag 5,400,300,400,200\n' >"$1/gestures"
printf 'down 10,20\nmove 30,40\nmove -5,10000000\nup\nkey 28\n' >"$1/raw"
printf '# a comment\n\n  tap 1,2   # trailing\nshot out.png\n' >"$1/comments"
printf 'drag 0,0,10000000,0,4000\nafter 10000000\n' >"$1/far"
printf 'tap 1,2\nwiggle 3\n' >"$1/bad"
printf 'tap 1,2 3\n' >"$1/trailing"
