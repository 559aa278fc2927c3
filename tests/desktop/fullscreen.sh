#!/usr/bin/env bash
# F11 under a real window manager (openbox in a private Xvfb): the window
# takes the whole screen with the game centred on black at the largest whole
# scale, every game pixel a block of one colour; F11 again gives the window
# back at its place and size. Each screen size has a server of its own.
#   fullscreen.sh PROGRAM PICTURE_DIR
set -euo pipefail
mode=all
if [ "${1-}" = --one ]; then mode=one; shift; fi
program=$(realpath "$1")
pictures=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

# `one WORK SIZE K`: the game on a SIZE screen, whose full screen must hold
# it K times enlarged.
one() {
  local work=$1 size=$2 k=$3
  # shellcheck source=scripts/lib/x.sh
  source "$here/../../scripts/lib/x.sh"
  x_trap
  x_start "$work/x" --size "$size" --wm openbox || fail "$size: no private X server with openbox"
  x_player "$work/player"
  mkdir "$work/play"
  cp "$pictures"/neko1.jpg "$pictures"/neko2.jpg "$pictures"/back.jpg "$work/play/"
  echo 0 > "$work/play/saitoku.dat"
  (cd "$work/play" && SDL_AUDIODRIVER=dummy GDK_SCALE=1 exec "$program" 2> "$work/stderr") &
  local game=$!
  x_kill_at_exit "$game"
  x_wait_window '^Quarnel$' --pid "$game" --timeout 15 --framed ||
    fail "$size: no game window; stderr: $(cat "$work/stderr")"
  local window=$X_WINDOW
  geometry() {
    x_tool xwininfo -id "$window" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2}
      /Width/{w=$2} /Height/{h=$2} END{gsub(/ /,"",x); gsub(/ /,"",y); gsub(/ /,"",w); gsub(/ /,"",h); print x","y" "w"x"h}'
  }
  settled() { # the geometry $1, for half a second
    local _
    for _ in $(seq 100); do
      if [ "$(geometry)" = "$1" ]; then
        sleep 0.5
        [ "$(geometry)" = "$1" ] && return 0
      fi
      sleep 0.1
    done
    return 1
  }
  sleep 0.5
  local windowed
  windowed=$(geometry)
  [ "$windowed" != "${windowed% 553x374}" ] || fail "$size: the window is $windowed before F11"

  x_tool xdotool windowfocus --sync "$window" key F11
  settled "0,0 $size" || fail "$size: after F11 the window is $(geometry), not the screen"
  # Two shots a moment apart that agree: a frame that stands still.
  local _
  for _ in $(seq 20); do
    x_tool import -window root "$work/a.png"
    sleep 0.3
    x_tool import -window root "$work/b.png"
    [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" = 0 ] && break
  done
  local sw=${size%x*} sh=${size#*x} gw=$((553 * k)) gh=$((374 * k))
  local gx=$(((sw - gw) / 2)) gy=$(((sh - gh) / 2))
  convert "$work/a.png" -crop "${gw}x$gh+$gx+$gy" +repage "$work/game.png"
  convert "$work/game.png" -sample '553x374!' -sample "${gw}x$gh!" "$work/blocks.png"
  [ "$(identify -format '%wx%h' "$work/blocks.png")" = "${gw}x$gh" ] ||
    fail "$size: the game cannot be cut into ${k}x$k blocks"
  local differ
  differ=$(compare -metric AE "$work/game.png" "$work/blocks.png" null: 2>&1 || true)
  [ "$differ" = 0 ] || fail "$size: $differ pixels of the game break its ${k}x$k blocks"
  local colours
  colours=$(convert "$work/game.png" -format '%k' info:)
  [ "$colours" -gt 100 ] || fail "$size: the game shows only $colours colours"
  # Around it, black: the screen with the game painted black is all black.
  convert "$work/a.png" -fill black -draw "rectangle $gx,$gy $((gx + gw - 1)),$((gy + gh - 1))" \
    -format '%k %[fx:maxima]' info: > "$work/around"
  [ "$(cat "$work/around")" = "1 0" ] || fail "$size: around the game not all black ($(cat "$work/around"))"

  x_tool xdotool windowfocus --sync "$window" key F11
  settled "$windowed" || fail "$size: after F11 again the window is $(geometry), not $windowed"
  # Fixed again: no minimise, no full screen from the title bar.
  ! x_tool xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -qE 'MINIMIZE|FULLSCREEN' ||
    fail "$size: after full screen the window manager offers minimise or full screen"
  kill -0 "$game" || fail "$size: the game ended: $(cat "$work/stderr")"
  echo "ok: $size: full screen at ${k}x centred at $gx,$gy on black ($colours colours), back to $windowed"
}

if [ "$mode" = one ]; then
  one "$3" "$4" "$5"
  exit 0
fi

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
# SIZE K: the largest whole scale that fits, even and odd
cases=("1366x768 2" "2560x1440 3")
pids=()
for n in "${!cases[@]}"; do
  read -r size k <<< "${cases[$n]}"
  mkdir "$top/$n"
  bash "$0" --one "$program" "$pictures" "$top/$n" "$size" "$k" > "$top/$n/log" 2>&1 &
  pids+=($!)
done
bad=0
for n in "${!cases[@]}"; do
  wait "${pids[$n]}" || bad=1
  cat "$top/$n/log"
done
exit "$bad"
