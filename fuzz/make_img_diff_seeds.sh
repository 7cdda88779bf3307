#!/bin/sh
# Seeds for fuzz_img_diff: the image loader's own (made before this runs).
set -eu
mkdir -p "$1"
cp "$(dirname "$1")"/fuzz_img_load/* "$1"/ 2>/dev/null || true
