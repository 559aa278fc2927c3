#!/usr/bin/env bash
# Tests the browser edition: the core's unit tests built as WebAssembly and
# run under node, then the built page end to end in Debian's Chromium
# (tests/web/e2e.test.mjs), its first frame checked against the frames the
# desktop composes from the same pictures. Cleans up its server and browser;
# non-zero on any failure.
#   bash scripts/test-web.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
node=$(command -v node)
# Emscripten's tools need node's modules from Debian's place at -O1 and up.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== unit tests as WebAssembly under node"
# The real file system for the file tests; no host pkg-config paths.
PKG_CONFIG_LIBDIR= PKG_CONFIG_PATH= emcmake cmake -S . -B build-web-tests -DQUARNEL_PLATFORM=none \
  -DQUARNEL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-fexceptions \
  "-DCMAKE_EXE_LINKER_FLAGS=-fexceptions -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$node;--no-experimental-fetch" >/dev/null 2>&1
cmake --build build-web-tests -j "$jobs" >/dev/null
ctest --test-dir build-web-tests -E '^unit_tests$' --output-on-failure
# What node cannot stage: a child process (fork), a file size limit, a held
# lock (emscripten's flock() locks nothing), a FIFO, and the program's own
# path (under node it is node's).
cannot_stage=(
  Hiscore.FailedSaveKeepsTheOldBestAndReports
  Os.ReplaceFileRemovesOnlyItsOwnLeftovers
  Os.ProgramDirHoldsTheRunningTest
  Places/ReadHiscorePlace.IsAnErrorNamingTheFileAndTheCause/fifo
)
filter=$(IFS=:; echo "${cannot_stage[*]}")
(cd build-web-tests/tests && "$node" --no-experimental-fetch unit_tests.js --gtest_brief=1 \
  "--gtest_filter=-$filter")

echo "== the page"
bash scripts/build-web.sh

echo "== the desktop's frames from the same pictures"
cmake -S tests/web -B build-web-native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web-native -j "$jobs" >/dev/null
build-web-native/web_expected_frames dist/quarnel-web "$scratch"

echo "== end to end in Chromium"
npm ci --no-audit --no-fund --loglevel=error
QUARNEL_WEB_FRAMES=$scratch "$node" --test --test-concurrency=1 tests/web/
