#!/usr/bin/env bash
# Tests the browser edition: the core's unit tests built as WebAssembly and
# run under node, then the built page end to end in Debian's Chromium
# (tests/web/*.test.mjs), its frames checked against frames composed by the
# test from the pictures as the desktop decodes them, then the table of
# player situations (tests/situations.json) and the page's own checks in
# Chromium, Firefox and WebKitGTK (tests/web/engines/). Cleans up its server
# and browsers; non-zero on any failure.
#   bash scripts/test-web.sh
# JOBS sets the build's job count (default: the core count);
# QUARNEL_WEB_BUILD the build directories' prefix (default build-web) and
# QUARNEL_WEB_DIST where the page is built (default dist), as for
# scripts/build-web.sh. QUARNEL_E2E_ONLY=1 runs the end-to-end part alone;
# QUARNEL_BUILT=1 also takes the page and the helpers as built before.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "test-web: JOBS must be a whole number, not '$jobs'" >&2; exit 2; }
build=${QUARNEL_WEB_BUILD:-build-web}
export QUARNEL_WEB_DIST=${QUARNEL_WEB_DIST:-dist}
node=$(command -v node)
# Emscripten's tools need node's modules from Debian's place at -O1 and up.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

scratch=$(mktemp -d)
source scripts/lib/x.sh
# shellcheck source=scripts/lib/npm.sh
source scripts/lib/npm.sh
x_at_exit rm -rf "$scratch"
x_trap

unit_tests() {
echo "== unit tests as WebAssembly under node"
# The real file system for the file tests; no host pkg-config paths.
PKG_CONFIG_LIBDIR='' PKG_CONFIG_PATH='' emcmake cmake -S . -B "$build-tests" -DQUARNEL_PLATFORM=none \
  -DQUARNEL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-fexceptions \
  "-DCMAKE_EXE_LINKER_FLAGS=-fexceptions -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$node;--no-experimental-fetch" >/dev/null 2>&1
cmake --build "$build-tests" -j "$jobs" >/dev/null
# The catalogue's check is a host Python script, run by the Linux suite; it
# is no wasm for node.
ctest --test-dir "$build-tests" -E '^(unit_tests|catalogue_complete)$' --output-on-failure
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
(cd "$build-tests/tests" && "$node" --no-experimental-fetch unit_tests.js --gtest_brief=1 \
  "--gtest_filter=-$filter")
}
[ -n "${QUARNEL_E2E_ONLY-}" ] || unit_tests

if [ -z "${QUARNEL_BUILT-}" ]; then
  echo "== the page"
  JOBS=$jobs QUARNEL_WEB_BUILD=$build bash scripts/build-web.sh
  cmake -S tests/web -B "$build-native" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build-native" -j "$jobs" >/dev/null
fi

echo "== the pictures as the desktop decodes them"
"$build-native/web_decode_pictures" "$QUARNEL_WEB_DIST/quarnel-web" "$scratch"

echo "== end to end in Chromium"
npm_ready . || { echo "test-web.sh: npm ci failed" >&2; exit 1; }
# The hidden-tab test opens real windows, on a private screen.
x_start "$scratch/x" --size 1280x1024
# The test files side by side when there are cores for it: each drives its
# own browsers and server.
files=$(( jobs >= 4 ? 3 : 1 ))
# WebSocket for the DevTools connection of the hidden-tab test (Node 20).
QUARNEL_WEB_PICTURES=$scratch "$node" --experimental-websocket --test --test-concurrency="$files" \
  tests/web/*.test.mjs

echo "== the table of player situations in Chromium, Firefox and WebKitGTK"
# The three engines side by side: a row mostly waits for the round.
QUARNEL_WEB_PICTURES=$scratch "$node" --test --test-concurrency=3 tests/web/engines/*.test.mjs
