#!/usr/bin/env bash
# Fuzzes what the game reads from disk: the high-score reader and the picture
# decoder, each a libFuzzer target built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz.
#
#   bash scripts/fuzz.sh [seconds]     (default 60; both targets run side by side)
#   JOBS (default: the core count) sets the build's jobs.
#
# Starts from the seed corpus in fuzz/corpus/<target>/ (read only) and keeps
# what it finds in build-fuzz/corpus/<target>/. A crash, a sanitizer report,
# a leak or a hang fails the run; the input is kept in
# build-fuzz/artifacts/<target>/ (replay: build-fuzz/<target>_fuzz FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: bash scripts/fuzz.sh [seconds]" >&2
  exit 2
fi
build="build-fuzz"
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
targets=(hiscore picture)

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  "$build/${t}_fuzz" "$build/corpus/$t" "fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" >"$build/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log" | tail -1)
  corpus=$(find "$build/corpus/$t" -type f | wc -l)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $t: ${execs:-?} runs in ${seconds} s, corpus $corpus inputs: no failure"
  else
    failed=1
    echo "fuzz $t: FAILED (exit $rc) after ${execs:-?} runs; log $build/$t.log" >&2
    grep -E "ERROR|SUMMARY|==[0-9]+==|Test unit written" "$build/$t.log" | head -20 >&2 || true
  fi
done
exit "$failed"
