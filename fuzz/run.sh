#!/bin/sh
# Builds and runs the fuzz targets: every fuzz/fuzz_<name>.cpp, found anew on
# each run (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer).
#   fuzz/run.sh           fuzz every target for FUZZ_TIME seconds, several at once
#   fuzz/run.sh replay    build the targets with GCC's ASan+UBSan instead and run
#                         each over its seeds, corpus and regression inputs once
#   fuzz/run.sh one NAME  fuzz one target (what the first form runs per target)
# Environment:
#   FUZZ_TIME      seconds per target (default 60)
#   FUZZ_RUNS      stop each target after this many executions instead (-runs)
#   FUZZ_TARGETS   names to run (default: all), e.g. "fuzz_config fuzz_evdev"
#   FUZZ_PARALLEL  targets fuzzed at once (default: all of them; each runs for
#                  FUZZ_TIME of wall time, so fewer at once only takes longer)
#   FUZZ_JOBS      worker processes per target (libFuzzer -fork; default 1)
#   FUZZ_BUILD     build directory (default build/fuzz; the replay uses
#                  $FUZZ_BUILD-replay)
#   FUZZ_RSS_MB    memory limit per process (default 2560)
#   JOBS           compile jobs (default 6)
# Per target: the corpus grows in $FUZZ_BUILD/corpus/NAME (seeds generated in
# $FUZZ_BUILD/seeds/NAME by make_seeds, make_img_seeds or a script
# fuzz/make_<name>_seeds.sh; committed reproducers in fuzz/regress/NAME), the
# dictionary is fuzz/NAME.dict when present, the log is $FUZZ_BUILD/logs/NAME.log
# and a finding's reproducer lands in $FUZZ_BUILD/artifacts/. One PASS or FAIL
# line per target; the exit status is non-zero when any target failed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build/fuzz}
mode=${1:-fuzz}

targets() {
  if [ -n "${FUZZ_TARGETS:-}" ]; then
    echo "$FUZZ_TARGETS"
  else
    for f in "$root"/fuzz/fuzz_*.cpp; do basename "$f" .cpp; done
  fi
}

# configure DIR ENGINE CC CXX
configure() {
  if [ ! -f "$1/build.ninja" ]; then
    CC=$3 CXX=$4 cmake -S "$root/fuzz" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKIVO_FUZZ_ENGINE="$2" >/dev/null
  fi
  # shellcheck disable=SC2046
  cmake --build "$1" -j "${JOBS:-6}" --target make_img_seeds make_seeds $(targets) >/dev/null
}

# Seeds: the two generators of this directory, and every
# fuzz/make_<name>_seeds.sh, which writes those of fuzz_<name> into its argument.
seeds() {
  mkdir -p "$build/seeds/fuzz_img_load"
  "$1/make_img_seeds" "$build/seeds/fuzz_img_load" >/dev/null
  "$1/make_seeds" "$build/seeds" >/dev/null
  for s in "$root"/fuzz/make_*_seeds.sh; do
    [ -f "$s" ] || continue
    name=$(basename "$s" _seeds.sh)
    sh "$s" "$build/seeds/fuzz_${name#make_}" >/dev/null
  done
}

# The numbers of a finished run's last stats line, for the PASS/FAIL line.
summary() {
  # One process: its final stats; several (-fork): the last total "#N".
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1)
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$1" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$1" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$1" | tail -n 1 | cut -d' ' -f2)
  echo "${execs:-?} executions, cov ${cov:-?}, ft ${ft:-?}"
}

case "$mode" in
one)
  t=$2
  mkdir -p "$build/corpus/$t" "$build/seeds/$t" "$build/artifacts" "$build/logs"
  set -- -timeout=30 -rss_limit_mb=${FUZZ_RSS_MB:-2560} -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-"
  if [ -n "${FUZZ_RUNS:-}" ]; then set -- "$@" -runs="$FUZZ_RUNS"; else set -- "$@" -max_total_time="${FUZZ_TIME:-60}"; fi
  [ -f "$root/fuzz/$t.dict" ] && set -- "$@" -dict="$root/fuzz/$t.dict"
  [ "${FUZZ_JOBS:-1}" -gt 1 ] && set -- "$@" -fork="$FUZZ_JOBS"
  set -- "$@" "$build/corpus/$t" "$build/seeds/$t"
  [ -d "$root/fuzz/regress/$t" ] && set -- "$@" "$root/fuzz/regress/$t"
  log=$build/logs/$t.log
  if (cd "$build" && "./$t" "$@") >"$log" 2>&1; then
    echo "PASS fuzz $t: $(summary "$log")"
  else
    echo "FAIL fuzz $t: $(summary "$log"); see $log"
    grep -m 3 -E 'ERROR|runtime error|invariant broken|Test unit written' "$log" | sed 's/^/    /' || true
    exit 1
  fi
  ;;
fuzz)
  configure "$build" libfuzzer clang clang++
  seeds "$build"
  # xargs runs FUZZ_PARALLEL targets at a time and fails when one did.
  n=$(targets | tr ' ' '\n' | grep -c .)
  targets | tr ' ' '\n' | grep . | xargs -P "${FUZZ_PARALLEL:-$n}" -I{} "$0" one {}
  ;;
replay)
  rb=$build-replay
  configure "$rb" replay gcc g++
  seeds "$rb"
  fail=0
  for t in $(targets); do
    set -- "$build/seeds/$t" "$build/corpus/$t"
    [ -d "$root/fuzz/regress/$t" ] && set -- "$@" "$root/fuzz/regress/$t"
    log=$build/logs/$t.replay.log
    mkdir -p "$build/logs"
    if (cd "$rb" && "./$t" "$@") >"$log" 2>&1; then
      echo "PASS replay (gcc ASan+UBSan) $t: $(tail -n 1 "$log" | sed 's/.*replayed //')"
    else
      echo "FAIL replay (gcc ASan+UBSan) $t: see $log"
      grep -m 3 -E 'ERROR|runtime error|invariant broken' "$log" | sed 's/^/    /' || true
      fail=1
    fi
  done
  exit $fail
  ;;
*)
  echo "usage: $0 [fuzz|replay|one NAME]" >&2
  exit 2
  ;;
esac
