#!/usr/bin/env bash
# The table of player situations (tests/situations.json) played on the Linux
# edition: the real program in a private Xvfb under openbox, keys without
# auto-repeat from xdotool, another program's window for the focus and the
# cover (tests/desktop/situations.mjs plays the rows).
#   situations.sh PROGRAM PICTURE_DIR DECODER [ROW...]
# DECODER writes the pictures as the desktop decodes them (web_decode_pictures).
set -euo pipefail
program=$(realpath "$1")
pictures=$(realpath "$2")
decoder=$(realpath "$3")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib/x.sh
source "$here/../../scripts/lib/x.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
x_trap
x_at_exit rm -rf "$work"
x_start "$work/x" --wm openbox || fail "no private X server with openbox"
x_player "$work/player"
x_no_repeat || fail "no X server without auto-repeat"
# The driver reads the layout and the pictures through the browser tests'
# modules, which need the project's npm packages.
# shellcheck source=scripts/lib/npm.sh
source "$here/../../scripts/lib/npm.sh"
npm_ready "$here/../.." || fail "the npm packages could not be installed"
mkdir "$work/decoded" "$work/play"
"$decoder" "$pictures" "$work/decoded" || fail "the pictures could not be decoded"
cp "$pictures"/neko1.jpg "$pictures"/neko2.jpg "$pictures"/back.jpg "$work/play/"
SDL_AUDIODRIVER=dummy QUARNEL_WEB_PICTURES=$work/decoded \
  node "$here/situations.mjs" linux "$work/play" "$@" -- "$program"
