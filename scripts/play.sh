#!/usr/bin/env bash
# Builds Quarnel and starts it from its run directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target quarnel
cd build/run
# The game needs a high-score file to start; a fresh one holds 0. An
# existing one is never touched.
[ -e saitoku.dat ] || echo 0 > saitoku.dat
exec ./quarnel
