#!/bin/sh
# Builds the image loader fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), generates the seed files and fuzzes.
#   FUZZ_TIME   seconds to run (default 60)
#   FUZZ_BUILD  build directory (default build/fuzz)
#   FUZZ_JOBS   parallel fuzzing processes (default 1)
# Exits non-zero when the fuzzer finds a crash, leak, timeout or OOM; the
# reproducer is then in $FUZZ_BUILD/artifacts/.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
time=${FUZZ_TIME:-60}
jobs=${FUZZ_JOBS:-1}

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target fuzz_img_load make_img_seeds

mkdir -p "$build/seeds" "$build/corpus" "$build/artifacts"
"$build/make_img_seeds" "$build/seeds"

set -- -max_total_time="$time" -timeout=30 -rss_limit_mb=3072 \
  -dict="$root/fuzz/img.dict" -artifact_prefix="$build/artifacts/" \
  -print_final_stats=1
if [ "$jobs" -gt 1 ]; then
  set -- "$@" -fork="$jobs"
fi
cd "$build"
exec ./fuzz_img_load "$@" "$build/corpus" "$build/seeds"
