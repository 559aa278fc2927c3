#!/usr/bin/env bash
# Runs the frame benchmark and prints each frame's cost against the loop that
# moves the same bytes. Usage: scripts/bench.sh [min seconds per case]
# JOBS (default: the core count) sets the build's jobs when it builds.
set -euo pipefail
cd "$(dirname "$0")/.."
min_time=${1:-1}
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "bench.sh: JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
[ -x build/bench/frame_bench ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null; cmake --build build -j "$jobs" --target frame_bench; }
out=$(build/bench/frame_bench --benchmark_min_time="$min_time" --benchmark_format=csv 2>/dev/null)
echo "$out" | grep -E '^"?BM_' | tr -d '"' | awk -F, '
  { t[$1] = $4 }
  END {
    for (f in t) if (f ~ /^BM_Frame/) {
      frame = substr(f, 10); base = t["BM_SameBytes/" frame]
      printf "frame %-8s %8.0f ns   same bytes %8.0f ns   ratio %.2f\n", frame, t[f], base, t[f] / base
    }
  }'
