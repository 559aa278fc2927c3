#!/usr/bin/env bash
# The table of player situations (tests/situations.json) played on the
# Windows edition: the zip's quarnel.exe under Wine in a private Xvfb under
# openbox, in a Wine prefix of its own, keys from xdotool, another
# program's window for the focus and the cover (tests/desktop/situations.mjs
# plays the rows). Every Wine call has a timeout.
#   situations_wine.sh GAME_DIR DECODER SCRATCH [ROW...]
# GAME_DIR is the unzipped quarnel folder; DECODER writes the pictures as
# the desktop decodes them (web_decode_pictures); SCRATCH an empty directory.
set -euo pipefail
game=$(realpath "$1")
decoder=$(realpath "$2")
work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib/x.sh
source "$here/../../scripts/lib/x.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work"
work=$(realpath "$work")
export WINEPREFIX=$work/prefix WINEDEBUG=-all
x_trap
x_at_exit env WINEPREFIX="$WINEPREFIX" timeout 20 wineserver -k
x_start "$work/x" --wm openbox || fail "no private X server with openbox"
x_no_repeat || fail "no X server without auto-repeat"
mkdir -p "$WINEPREFIX" "$work/decoded"
WINEDLLOVERRIDES="mscoree,mshtml=" timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 ||
  fail "wineboot failed: $(tail -5 "$work/wineboot.log")"
"$decoder" "$game" "$work/decoded" || fail "the pictures could not be decoded"
# The driver reads the layout and the pictures through the browser tests'
# modules, which need the project's npm packages.
# shellcheck source=scripts/lib/npm.sh
source "$here/../../scripts/lib/npm.sh"
npm_ready "$here/../.." || fail "the npm packages could not be installed"
# Wine decodes the pictures with its own codec, a step or two off
# (tests/win32/e2e_wine.cpp measures the same).
QUARNEL_WEB_PICTURES=$work/decoded QUARNEL_LOOK_TOLERANCE=2 \
  QUARNEL_SITUATION_AFTER="timeout 20 wineserver -k; timeout 20 wineserver -w; true" \
  node "$here/../desktop/situations.mjs" wine "$game" "$@" -- timeout 300 wine quarnel.exe
