#!/usr/bin/env bash
# The window and its frame on a small screen, each case in a private Xvfb:
# under openbox at the scales a desktop asks for through Xft.dpi, the whole
# frame (title bar included) lies on the screen and the scale is the largest
# with which it can; a --scale that cannot fit is lowered, and the game says
# on stderr which scale it uses, in the player's language.
#   frame.sh PROGRAM PICTURE_DIR
set -euo pipefail
mode=all
if [ "${1-}" = --one ]; then mode=one; shift; fi
# shellcheck source=tests/desktop/one_game.sh
source "$(dirname "$0")/one_game.sh" "$1" "$2"

# `one WORK SIZE WM DPI ENV...` leaves in WORK the client area's place and
# size (geometry), the frame's as the window manager's own window has it
# (frame; the client's for no window manager) and the game's stderr once the
# window shows (said).
one() {
  local work=$1 wm=$3
  one_game "$@"
  # The place stands once two readings 200 ms apart agree (the game may
  # move its window once the frame is known).
  local top=$X_WINDOW was='' now='' i
  for ((i = 0; i < 50; i++)); do
    top=$X_WINDOW
    if [ "$wm" != - ]; then
      # The window manager's window around the client: the root's child.
      local parent
      while parent=$(x_tool xwininfo -id "$top" -tree | awk '/Parent window id/{print $4}') &&
        [ -n "$parent" ] && [ "$parent" != "$(x_tool xwininfo -root | awk '/Window id/{print $4}')" ]; do
        top=$parent
      done
    fi
    now="$(geometry "$X_WINDOW") $(geometry "$top")"
    [ "$now" = "$was" ] && break
    was=$now
    sleep 0.2
  done
  geometry "$X_WINDOW" > "$work/geometry"
  geometry "$top" > "$work/frame"
  # What it said before the server goes with this script.
  cp "$work/stderr" "$work/said"
}

if [ "$mode" = one ]; then
  shift 2  # the program and the pictures were read above
  one "$@"
  exit 0
fi

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT

# SIZE WM DPI ARGS ENV... | the client area | stderr. With a frame 26 px
# or more high, 1106x748 cannot lie on a 768-high screen with its title bar.
ja_note='quarnel: --scale 4 では画面に収まらないため、--scale 1 で表示します'
cases=(
  "1366x768 openbox 144 - LANG=C.UTF-8|109,95 553x374|"
  "1366x768 openbox 192 - LANG=C.UTF-8|109,95 553x374|"
  "1920x1080 openbox 192 - LANG=C.UTF-8|218,190 1106x748|"
  "1366x768 openbox 192 --scale=4 LANG=en_US.UTF-8|109,95 553x374|quarnel: --scale 4 does not fit on the screen; using --scale 1"
  "1366x768 openbox 96 --scale=4 LANG=ja_JP.UTF-8|109,95 553x374|$ja_note"
  "1366x768 - - --scale=3 LANG=C.UTF-8|218,20 1106x748|quarnel: --scale 3 does not fit on the screen; using --scale 2"
  "1366x768 - - --scale=2 LANG=C.UTF-8|218,20 1106x748|"
)
n=0
pids=()
for c in "${cases[@]}"; do
  n=$((n + 1))
  read -r size wm dpi arg env <<< "${c%%|*}"
  [ "$arg" != - ] || arg=
  mkdir "$top/$n"
  # shellcheck disable=SC2086
  QUARNEL_ARGS=$arg bash "$0" --one "$program" "$pictures" "$top/$n" "$size" "$wm" "$dpi" $env \
    > "$top/$n/log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done

bad=0
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  rest=${c#*|}
  want=${rest%%|*} want_err=${rest#*|}
  read -r size _ <<< "${c%%|*}"
  got=$(cat "$top/$n/geometry" 2>/dev/null || echo "no window: $(cat "$top/$n/log")")
  frame=$(cat "$top/$n/frame" 2>/dev/null || echo "0,0 0x0")
  err=$(cat "$top/$n/said" 2>/dev/null || true)
  read -r fx fy fw fh <<< "$(sed 's/[,x]/ /g' <<< "$frame")"
  sw=${size%x*} sh=${size#*x}
  if [ "$got" != "$want" ]; then
    echo "FAIL: ${c%%|*}: the client area at $got, not $want" >&2; bad=1
  elif [ "$fx" -lt 0 ] || [ "$fy" -lt 0 ] || [ $((fx + fw)) -gt "$sw" ] || [ $((fy + fh)) -gt "$sh" ]; then
    echo "FAIL: ${c%%|*}: the frame at $frame is not all on the ${size} screen" >&2; bad=1
  elif [ "$err" != "$want_err" ]; then
    echo "FAIL: ${c%%|*}: stderr '$err', not '$want_err'" >&2; bad=1
  else
    echo "ok: ${c%%|*} -> $got, frame $frame${err:+, says: $err}"
  fi
done
exit "$bad"
