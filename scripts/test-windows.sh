#!/usr/bin/env bash
# Tests the native Windows edition on Linux, under Wine:
#   1. the core unit tests, cross-built without a platform layer;
#   2. the zip (scripts/build-windows.sh) and the Windows layer's own tests;
#   3. end to end: the zip's quarnel.exe in a private X server and a private
#      Wine prefix, driven with real key events (tests/win32/e2e_wine.cpp).
# Exits non-zero on any failure; leaves no X server or Wine process behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh linux windows

step() { printf '\n== %s\n' "$*"; }

# A scratch directory for the X server, the Wine prefix and the unzipped
# game; everything started here is stopped on the way out.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-windows-test.XXXXXX")
xvfb_pid=
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
cleanup() {
  set +e
  if [ -d "$WINEPREFIX" ]; then timeout 20 wineserver -k >/dev/null 2>&1; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step "Building: core unit tests (cross, no platform layer), the zip, the end-to-end driver"
cmake -S . -B build-win-tests -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUARNEL_PLATFORM=none -DCMAKE_BUILD_TYPE=Release -DQUARNEL_WERROR=ON \
  -DQUARNEL_BENCHMARKS=OFF >/dev/null
cmake --build build-win-tests -j "$jobs" --target unit_tests
bash scripts/build-windows.sh --werror --with-tests
cmake -S tests/win32 -B build-win-e2e -DQUARNEL_WERROR=ON >/dev/null
cmake --build build-win-e2e -j "$jobs"

step "Starting a private X server and Wine prefix"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$scratch/display" \
  >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "test-windows.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$scratch/display")
# One wineserver for the whole run, so each start of the game is quicker;
# no Mono or Gecko installer dialogs in a prefix that never needs them.
started=$(date +%s%N)
mkdir -p "$WINEPREFIX"
timeout 20 wineserver -p
WINEDLLOVERRIDES="mscoree,mshtml=" timeout 180 wineboot -i >"$scratch/wineboot.log" 2>&1 || {
  echo "test-windows.sh: wineboot failed:" >&2
  tail -20 "$scratch/wineboot.log" >&2
  exit 1
}
# The labels' face is "ＭＳ Ｐ明朝"; this prefix has no such font, and
# without a replacement Wine would pick a sans face for it. The .reg file is
# UTF-16, so the name survives whatever locale this shell has.
{
  printf '\xff\xfe'
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"ＭＳ Ｐ明朝"="IPAPMincho"\r\n\r\n' |
    iconv -f UTF-8 -t UTF-16LE
} >"$scratch/fonts.reg"
timeout 60 wine regedit /S "$(timeout 30 winepath -w "$scratch/fonts.reg")" >/dev/null 2>&1
echo "Wine prefix ready in $(( ($(date +%s%N) - started) / 1000000 )) ms"

# Runs a GoogleTest program under Wine from its own directory; prints the
# summary, or everything when it fails.
wine_tests() {
  local dir=$1 exe=$2 log=$scratch/$2.log rc=0
  (cd "$dir" && timeout 300 wine "$exe") >"$log" 2>&1 || rc=$?
  grep -v '^ALSA lib' "$log" | grep -E '^\[ (face|pace) |^\[==========\] [0-9]+ tests? from|^\[  (PASSED|FAILED|SKIPPED) *\]' || true
  if [ "$rc" -ne 0 ]; then
    grep -v '^ALSA lib' "$log" | tail -n 100 >&2
    echo "test-windows.sh: $exe failed (exit code $rc)" >&2
    exit 1
  fi
}

step "Core unit tests under Wine"
wine_tests build-win-tests/tests unit_tests.exe

step "Windows layer tests under Wine"
wine_tests build-windows/tests win32_layer_tests.exe

step "End to end under Wine"
mkdir -p "$scratch/dist"
unzip -q dist/quarnel-windows-x86_64.zip -d "$scratch/dist"
QUARNEL_DIST=$scratch/dist/quarnel timeout 300 "$root/build-win-e2e/windows_e2e"

echo
echo "test-windows.sh: all Windows tests passed"
