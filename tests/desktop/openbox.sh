#!/usr/bin/env bash
# The window under a real window manager (openbox in a private Xvfb): the
# title bar offers neither minimise nor maximise nor full screen, the client
# area sits at (109, 95) and a resize request changes nothing.
#   openbox.sh PROGRAM PICTURE_DIR
set -euo pipefail
program=$(realpath "$1")
pictures=$(realpath "$2")
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
[ "$DISPLAY" != ":" ] || fail "Xvfb did not start"

openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

mkdir "$work/play"
cp "$pictures"/neko1.jpg "$pictures"/neko2.jpg "$pictures"/back.jpg "$work/play/"
echo 0 > "$work/play/saitoku.dat"
(cd "$work/play" && SDL_AUDIODRIVER=dummy exec "$program" 2> "$work/stderr") &
pids+=($!)

window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Quarnel$' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && break
  sleep 0.1
done
[ -n "$window" ] || fail "no game window; stderr: $(cat "$work/stderr")"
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
echo "openbox: allowed actions, place and size as designed"
