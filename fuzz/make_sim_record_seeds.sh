#!/bin/sh
# Seeds for fuzz_sim_record: a pause (4 bytes) and then a script.
set -eu
mkdir -p "$1"
printf '\377\377\377\377down 10,20\nmove 30,40\nup\nkey 28\n' >"$1/record"
printf '\020\000\000\001after 5\ntap 120,300\nshot a.png\n' >"$1/steps"
