#!/usr/bin/env bash
# The window under a real window manager (openbox in a private Xvfb): the
# title bar offers neither minimise nor maximise nor full screen, the client
# area sits at (109, 95), a resize request changes nothing, and a part of the
# window that another window covered shows the game again once uncovered
# (no compositor keeps a copy: the game must draw it anew).
#   openbox.sh PROGRAM PICTURE_DIR
set -euo pipefail
program=$(realpath "$1")
pictures=$(realpath "$2")
# shellcheck source=scripts/lib/x.sh
source "$(dirname "$0")/../../scripts/lib/x.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
x_trap
x_at_exit rm -rf "$work"
x_start "$work/x" --wm openbox || fail "no private X server with openbox"
x_player "$work/player"

mkdir "$work/play"
cp "$pictures"/neko1.jpg "$pictures"/neko2.jpg "$pictures"/back.jpg "$work/play/"
echo 0 > "$work/play/saitoku.dat"
(cd "$work/play" && SDL_AUDIODRIVER=dummy exec "$program" 2> "$work/stderr") &
game=$!
x_kill_at_exit "$game"

x_wait_window '^Quarnel$' --pid "$game" --timeout 10 --framed ||
  fail "no game window; stderr: $(cat "$work/stderr")"
window=$X_WINDOW
sleep 0.3

actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
echo "$actions"
for forbidden in MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT FULLSCREEN RESIZE; do
  ! grep -q "_NET_WM_ACTION_$forbidden" <<< "$actions" || fail "the window manager allows $forbidden"
done
for needed in CLOSE MOVE; do
  grep -q "_NET_WM_ACTION_$needed" <<< "$actions" || fail "the window manager does not allow $needed"
done

geometry() { xwininfo -id "$window" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} /Width/{w=$2} /Height/{h=$2} END{gsub(/ /,"",x); gsub(/ /,"",y); gsub(/ /,"",w); gsub(/ /,"",h); print x","y" "w"x"h}'; }
[ "$(geometry)" = "109,95 553x374" ] || fail "client area at $(geometry), not 109,95 553x374"
xprop -id "$window" _NET_FRAME_EXTENTS | grep -qv '= 0, 0, 0, 0' || fail "openbox drew no frame"

# A resize asked for by another program.
xdotool windowsize "$window" 700 500
sleep 0.5
[ "$(geometry)" = "109,95 553x374" ] || fail "after a resize request the client area is $(geometry)"

# Another window over the bottom left of the stage, where an idle round
# shows only the background, ＨＰ and the start of the life bar, and then
# gone again. Client area (0, 200) to (100, 374): screen 109,295 100x174.
region=100x174+109+295
shot() { x_tool import -window root -crop "$region" +repage "$work/$1.png"; }
same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)" = 0 ]; }
shot before
x_tool xev -geometry 300x300+20+250 -name cover >/dev/null &
cover_pid=$!
x_kill_at_exit "$cover_pid"
x_wait_window '^cover$' --pid "$cover_pid" --timeout 10 || fail "the covering window did not show"
cover=$X_WINDOW
covered=0
for _ in $(seq 50); do
  shot covered
  if ! same before covered; then covered=1; break; fi
  sleep 0.1
done
[ "$covered" = 1 ] || fail "the covering window did not cover the game"
x_tool xdotool windowunmap --sync "$cover"
shown=0
for _ in $(seq 30); do
  shot uncovered
  if same before uncovered; then shown=1; break; fi
  sleep 0.1
done
[ "$shown" = 1 ] || fail "the uncovered part does not show the game again"
echo "openbox: allowed actions, place and size as designed; an uncovered part is drawn again"
