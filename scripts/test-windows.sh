#!/usr/bin/env bash
# Tests the native Windows edition on Linux, under Wine:
#   1. the core unit tests, cross-built without a platform layer;
#   2. the zip and the installer (scripts/build-windows.sh), the program
#      file's resources (eight icon sizes), the licence notices against the
#      link map, and the Windows layer's own tests;
#   3. end to end: the zip's quarnel.exe in a private X server and a private
#      Wine prefix, driven with real key events (tests/win32/e2e_wine.cpp):
#      at 96 and 192 dpi, from a folder outside the ANSI code page, and
#      installed, played, installed again and uninstalled (also with the
#      uninstaller's own file still busy for a moment);
#   4. the faults a player meets, in a Japanese and an English locale: each
#      message, and the game started once its advice is followed
#      (tests/win32/languages_wine.sh);
#   4b. the installer and the uninstaller while the game runs, silent and in
#      the wizard, in both languages (tests/win32/installer_wine.sh);
#   5. the same game in a fresh prefix that sees no Japanese font;
#   6. a second build of the same tree: the same zip and installer, byte
#      for byte;
#   7. the table of player situations (tests/situations.json) under Wine
#      with openbox (tests/win32/situations_wine.sh).
# JOBS (default: the core count) sets the builds' jobs. Builds in
# build-win-tests, build-windows (and build-host) and build-win-e2e, or
# where QUARNEL_WIN_TESTS_BUILD, QUARNEL_WIN_BUILD, QUARNEL_HOST_BUILD and
# QUARNEL_WIN_E2E_BUILD say; writes dist/quarnel-windows-x86_64.zip and
# dist/quarnel-setup-x86_64.exe (or into QUARNEL_DIST).
# QUARNEL_E2E_ONLY=1 leaves out the unit and layer tests (1, 2); with
# QUARNEL_BUILT=1 too, the builds of a run before are taken as they are.
# Exits non-zero on any failure; leaves no X server or Wine process behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "test-windows.sh: JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
export JOBS=$jobs
win_build=${QUARNEL_WIN_BUILD:-build-windows}
tests_build=${QUARNEL_WIN_TESTS_BUILD:-build-win-tests}
e2e_build=${QUARNEL_WIN_E2E_BUILD:-build-win-e2e}
dist=${QUARNEL_DIST:-dist}

bash scripts/install-deps.sh linux windows
# shellcheck source=lib/x.sh
source scripts/lib/x.sh

step() { printf '\n== %s\n' "$*"; }

# A scratch directory for the X server, the Wine prefixes and the unzipped
# game; everything started here is stopped on the way out.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-windows-test.XXXXXX")
export WINEDEBUG=-all
prefixes=()
stop_wine() {
  local p
  for p in "${prefixes[@]}"; do
    [ -d "$p" ] && WINEPREFIX=$p timeout 20 wineserver -k >/dev/null 2>&1
  done
  return 0
}
x_trap
x_at_exit rm -rf "$scratch"
x_at_exit stop_wine

e2e_only=${QUARNEL_E2E_ONLY-}
# One time stamp for every build of this run (build-windows.sh takes the
# last commit's), so a commit made meanwhile cannot tell two builds apart.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 946684800)}
export SOURCE_DATE_EPOCH
if [ -z "${QUARNEL_BUILT-}" ]; then
step "Building: core unit tests (cross, no platform layer), the zip and installer, the end-to-end driver"
[ -n "$e2e_only" ] || { cmake -S . -B "$tests_build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUARNEL_PLATFORM=none -DCMAKE_BUILD_TYPE=Release -DQUARNEL_WERROR=ON \
  -DQUARNEL_BENCHMARKS=OFF >/dev/null
cmake --build "$tests_build" -j "$jobs" --target unit_tests; }
QUARNEL_WIN_BUILD=$win_build QUARNEL_DIST=$dist bash scripts/build-windows.sh --werror --with-tests
cmake -S tests/win32 -B "$e2e_build" -DQUARNEL_WERROR=ON >/dev/null
cmake --build "$e2e_build" -j "$jobs"
fi

step "The program file's resources"
exe=$win_build/run/quarnel.exe
resources=$(wrestool -l "$exe")
printf '%s\n' "$resources"
for type in 3 10 14 16 24; do  # icon, font, icon group, version, manifest
  grep -q -- "--type=$type --name=" <<<"$resources" ||
    { echo "test-windows.sh: quarnel.exe has no resource of type $type" >&2; exit 1; }
done
# Every size a screen's scale asks for, 16 to 256 px.
icons=$(grep -c -- "--type=3 --name=" <<<"$resources")
[ "$icons" = 8 ] || { echo "test-windows.sh: quarnel.exe has $icons icon images, not 8" >&2; exit 1; }
manifest=$(wrestool -x --raw --type=24 "$exe")
grep -q '>PerMonitorV2' <<<"$manifest" ||
  { echo "test-windows.sh: the manifest does not declare Per-Monitor-V2 awareness" >&2; exit 1; }
echo "manifest: $(grep -o '<dpiAwareness[^>]*>[^<]*' <<<"$manifest" | sed 's/.*>//')"
# The installer: the same eight icons, and sharp on a high-density screen.
setup=$dist/quarnel-setup-x86_64.exe
icons=$(wrestool -l "$setup" | grep -c -- "--type=3 --name=")
[ "$icons" = 8 ] || { echo "test-windows.sh: the installer has $icons icon images, not 8" >&2; exit 1; }
wrestool -x --raw --type=24 "$setup" | grep -q '<dpiAware[^>]*>true<' ||
  { echo "test-windows.sh: the installer's manifest is not DPI-aware" >&2; exit 1; }
echo "installer: 8 icon images, DPI-aware"

step "The licence notices against the link map"
# build-windows.sh passed the check; without the gdtoa notice it must fail
# and name what needs it.
awk '/^2\. gdtoa/ { cut = 1 } /^3\. / { cut = 0 } !cut' packaging/windows/THIRD-PARTY.txt \
  >"$scratch/THIRD-PARTY-without-gdtoa.txt"
if python3 tools/check_notices.py "$win_build/quarnel.map" "$scratch/THIRD-PARTY-without-gdtoa.txt" \
  x86_64-w64-mingw32-objdump 2>"$scratch/notices.err"; then
  echo "test-windows.sh: the notice check passed a THIRD-PARTY.txt without the gdtoa notice" >&2
  exit 1
fi
grep -q 'gdtoa (Lucent).*needed by' "$scratch/notices.err" && grep -q 'libmingwex.a(.*gdtoa.o)' "$scratch/notices.err" || {
  echo "test-windows.sh: the notice check failed without naming gdtoa:" >&2
  cat "$scratch/notices.err" >&2
  exit 1
}
echo "without the gdtoa notice: $(grep -c '^  ' "$scratch/notices.err") linked objects named"

step "A newer zip extracted over an old folder"
# The player's best score stays: the zip holds no saitoku.dat.
if unzip -l "$dist/quarnel-windows-x86_64.zip" | grep -q 'saitoku\.dat'; then
  echo "test-windows.sh: the zip carries saitoku.dat" >&2
  exit 1
fi
mkdir -p "$scratch/update"
unzip -q "$dist/quarnel-windows-x86_64.zip" -d "$scratch/update"
printf '12345\r\n' >"$scratch/update/quarnel/saitoku.dat"
printf 'older' >"$scratch/update/quarnel/back.jpg"
unzip -q -o "$dist/quarnel-windows-x86_64.zip" -d "$scratch/update"
[ "$(od -An -c "$scratch/update/quarnel/saitoku.dat" | tr -s ' ')" = " 1 2 3 4 5 \r \n" ] || {
  echo "test-windows.sh: extracting the zip over the folder changed the best score" >&2
  exit 1
}
unzip -p "$dist/quarnel-windows-x86_64.zip" quarnel/back.jpg | cmp -s - "$scratch/update/quarnel/back.jpg" || {
  echo "test-windows.sh: extracting the zip over the folder did not update back.jpg" >&2
  exit 1
}
echo "the best score 12345 stays, the pictures are the newer ones"

step "Starting a private X server and Wine prefix"
# Room for the window at 2x (1106 x 748 and its frame).
x_start "$scratch/x" --size 1920x1080
# Prepares a prefix, with no Mono or Gecko installer dialogs in a prefix
# that never needs them; one wineserver for the whole run, so each start of
# the game is quicker.
make_prefix() {
  local started
  started=$(date +%s%N)
  mkdir -p "$WINEPREFIX"
  prefixes+=("$WINEPREFIX")
  timeout 20 wineserver -p
  WINEDLLOVERRIDES="mscoree,mshtml=" timeout 180 wineboot -i >"$WINEPREFIX.log" 2>&1 || {
    echo "test-windows.sh: wineboot failed:" >&2
    tail -20 "$WINEPREFIX.log" >&2
    exit 1
  }
  echo "Wine prefix $(basename "$WINEPREFIX") ready in $(( ($(date +%s%N) - started) / 1000000 )) ms"
  hold_desktop
}
# Wine's desktop process looks at the X screen when it starts, and it starts
# again with each first program after the last one ended: a hundred times a
# run. One program of ours holds it for the whole run instead, started once
# the monitor it reports is the X screen; the games' placements are checked
# against that screen.
display_probe=$root/$win_build/tests/wine_display.exe
hold_desktop() {
  local seen='' attempt
  for attempt in 1 2 3; do
    (exec timeout -k 5 3600 wine "$display_probe" --hold >"$WINEPREFIX.display" 2>&1 </dev/null) &
    for _ in $(seq 600); do
      seen=$(grep -m 1 '^monitor ' "$WINEPREFIX.display" 2>/dev/null | tr -d '\r') && break
      sleep 0.1
    done
    [ "$seen" = "monitor 0,0,1920,1080 dpi 96" ] && { echo "Wine's desktop held: $seen"; return 0; }
    echo "test-windows.sh: Wine's desktop saw '${seen:-nothing}' (try $attempt), not the 1920 x 1080 X screen:" >&2
    cat "$WINEPREFIX.display" >&2
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    timeout 20 wineserver -w >/dev/null 2>&1 || true
    timeout 20 wineserver -p
  done
  exit 1
}
export WINEPREFIX=$scratch/prefix
make_prefix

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

if [ -z "$e2e_only" ]; then
step "Core unit tests under Wine"
wine_tests "$tests_build/tests" unit_tests.exe

step "Windows layer tests under Wine"
wine_tests "$win_build/tests" win32_layer_tests.exe
fi

step "End to end under Wine"
mkdir -p "$scratch/dist"
unzip -q "$dist/quarnel-windows-x86_64.zip" -d "$scratch/dist"
export QUARNEL_WINE_DISPLAY=$display_probe
QUARNEL_DIST=$scratch/dist/quarnel QUARNEL_SETUP=$(cd "$dist" && pwd)/quarnel-setup-x86_64.exe \
  timeout 600 "$root/$e2e_build/windows_e2e" --gtest_filter='-*NoJapaneseFont*'

step "Messages in Japanese and in English under Wine"
timeout 600 bash "$root/tests/win32/languages_wine.sh" "$scratch/dist/quarnel" "$scratch/languages"

step "The installer and the uninstaller while the game runs"
timeout 600 bash "$root/tests/win32/installer_wine.sh" "$(cd "$dist" && pwd)/quarnel-setup-x86_64.exe" \
  "$scratch/installer"

step "End to end in a prefix that sees no Japanese font"
# Fontconfig is how Wine finds the system's fonts: with an empty
# configuration it has only its own, none of them Japanese.
printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' \
  "$scratch/fontconfig-cache" >"$scratch/no-fonts.conf"
export FONTCONFIG_FILE=$scratch/no-fonts.conf
export WINEPREFIX=$scratch/prefix-no-fonts
make_prefix
QUARNEL_DIST=$scratch/dist/quarnel timeout 300 "$root/$e2e_build/windows_e2e" \
  --gtest_filter='*NoJapaneseFont*:WinGame.OpensOnTheMotoFrame*'

# A build check, not a player's: the end-to-end passes of scripts/flaky.sh
# leave it out.
if [ -z "$e2e_only" ]; then
  step "A second build of the same tree, byte for byte"
  second=$scratch/second
  QUARNEL_HOST_BUILD=$second/host QUARNEL_WIN_BUILD=$second/windows QUARNEL_DIST=$second/dist \
    bash scripts/build-windows.sh --werror >"$second.log" 2>&1 || {
    tail -n 40 "$second.log" >&2
    echo "test-windows.sh: the second build failed" >&2
    exit 1
  }
  for f in quarnel-windows-x86_64.zip quarnel-setup-x86_64.exe; do
    cmp "$dist/$f" "$second/dist/$f" || { echo "test-windows.sh: two builds of one tree give two $f" >&2; exit 1; }
    echo "$f: the same $(stat -c %s "$dist/$f") bytes"
  done
fi

step "The table of player situations under Wine"
# The pictures as the desktop decodes them, for the driver's looks; the
# driver has an X server with a window manager and a Wine prefix of its own,
# which sees the system's fonts.
cmake -S tests/web -B "$scratch/decode" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/decode" -j "$jobs" >/dev/null
env -u FONTCONFIG_FILE timeout 900 bash "$root/tests/win32/situations_wine.sh" "$scratch/dist/quarnel" \
  "$scratch/decode/web_decode_pictures" "$scratch/situations"

echo
echo "test-windows.sh: all Windows tests passed"
