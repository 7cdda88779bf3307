#!/bin/sh
# Writes the seed inputs of fuzz_font_ttf into DIR: a real font whole and cut
# short at several places, and the first bytes of each accepted format.
#   fuzz/make_font_ttf_seeds.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
cp "$font" "$dir/whole"
for n in 12 256 4096 65536 200000; do head -c "$n" "$font" >"$dir/cut_$n"; done
printf 'ttcf\000\001\000\000\000\000\000\001\000\000\000\020' >"$dir/ttc_header"
printf 'OTTO\000\001\000\000' >"$dir/otto_header"
printf 'true' >"$dir/true_tag"
