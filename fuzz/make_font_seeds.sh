#!/bin/sh
# Writes the seed inputs of fuzz_font_index into DIR: small font indexes,
# well formed and nearly so, and a few texts for the UTF-8 decoder.
#   fuzz/make_font_seeds.sh DIR
set -eu
dir=$1
mkdir -p "$dir"

seed() { printf '%b' "$2" >"$dir/$1"; }

seed valid 'kivo-font 1\n# two tiers\natlas 64 32\nstrike 0 20 24 19 3\nU+0020 0 0 0 0 0 0 6\nU+0041 0 0 14 15 0 15 14\nU+6D4B 15 0 20 20 0 18 20\nstrike 1 20 30 24 2\nU+0041 0 16 17 18 0 18 17\nU+FFFD 36 0 21 21 0 19 21\nend\n'
seed comments 'kivo-font 1\n\n# comment\natlas\t8 8\n  strike 2 12 15 12 1\n# inside\nU+10FFFF 0 0 8 8 -1 8 9\nend'
seed truncated 'kivo-font 1\natlas 64 32\nstrike 0 20 24 19 3\nU+0020 0 0 0 0 0 0 6\nU+0041 0 0 14 15 0 15 14\n'
seed outside 'kivo-font 1\natlas 16 16\nstrike 0 20 24 19 1\nU+0041 10 0 14 15 0 15 14\nend\n'
seed descending 'kivo-font 1\natlas 64 32\nstrike 0 20 24 19 2\nU+0042 0 0 1 1 0 1 3\nU+0041 0 0 1 1 0 1 3\nend\n'
seed after_end 'kivo-font 1\natlas 8 8\nstrike 0 20 24 19 1\nU+0041 0 0 2 2 0 2 3\nend\nstrike 0 12 15 12 1\n'
seed utf8 'a\303\251\346\265\213\360\237\230\200\300\257\355\240\200\364\220\200\200\346\265'
