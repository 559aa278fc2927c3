#!/usr/bin/env bash
# Builds Quarnel and starts it from its run directory. JOBS (default: the
# core count) sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "play.sh: JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target quarnel
cd build/run
# The game needs a high-score file to start; a fresh one holds 0. An
# existing one is never touched.
[ -e saitoku.dat ] || echo 0 > saitoku.dat
exec ./quarnel
