#!/usr/bin/env bash
# The window enlarged by a whole number on a high-density desktop, in private
# Xvfb servers: the scale the desktop asks for (GDK_SCALE, QT_SCALE_FACTOR,
# Xft.dpi) or the player's --scale, lowered when the window would not fit;
# and a 2x screen that is the 1x screen enlarged, pixel for pixel.
#   scale.sh PROGRAM PICTURE_DIR
set -euo pipefail
mode=all
if [ "${1-}" = --one ]; then mode=one; shift; fi
# shellcheck source=tests/desktop/one_game.sh
source "$(dirname "$0")/one_game.sh" "$1" "$2"

# One game in its own server: `one WORK SIZE DPI COMMAND...` leaves the
# game's place and size in WORK/geometry, and with --shot-at-end a
# screenshot of its client area once an idle round is over in
# WORK/client.png and the frame it ended on in WORK/frame.
one() {
  local work=$1 size=$2 dpi=$3 shot=
  shift 3
  if [ "$1" = --shot-at-end ]; then shot=1; shift; fi
  one_game "$work" "$size" - "$dpi" QUARNEL_TICK_LOG="$work/ticks" "$@"
  geometry "$X_WINDOW" > "$work/geometry"
  [ -n "$shot" ] || return 0
  local x y w h round last
  read -r x y w h <<< "$(sed 's/[,x]/ /g' "$work/geometry")"
  for round in 1 2; do
    # An idle round ends with 40000 (the whole life counted), saved at the
    # end of the closing count: the screen stands still from then on.
    wait_saved 40000 || fail "round $round did not end: $(cat "$work/stderr")"
    still_shot "$x" "$y" "$w" "$h" || fail "the screen did not stand still after round $round"
    last=$(awk '$2 == "frame" { f = $3 } END { print f }' "$work/ticks")
    # A strike on the round's last tick leaves pomu up (a round in 36); the
    # other game most likely ended on moto, so one more round for this one.
    [ "$last" = pomu ] && [ "$round" = 1 ] || break
    echo 0 > "$work/play/saitoku.dat"
    x_tool xdotool windowfocus --sync "$X_WINDOW" key Return
  done
  echo "$last" > "$work/frame"
}

# Waits up to 60 s until saitoku.dat holds $1; fails at once when the game
# has ended.
wait_saved() {
  local _
  for _ in $(seq 600); do
    [ "$(cat "$work/play/saitoku.dat" 2>/dev/null)" = "$1" ] && return 0
    kill -0 "$ONE_GAME_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Screenshots of the client area at X Y W H until two in a row agree, in
# WORK/client.png; 10 s at most.
still_shot() {
  local _ before=$work/before.png
  x_tool import -window root -crop "$3x$4+$1+$2" +repage "$work/client.png"
  for _ in $(seq 40); do
    sleep 0.25
    mv "$work/client.png" "$before"
    x_tool import -window root -crop "$3x$4+$1+$2" +repage "$work/client.png"
    [ "$(compare -metric AE "$before" "$work/client.png" null: 2>&1 || true)" = 0 ] && return 0
  done
  return 1
}

if [ "$mode" = one ]; then
  shift 2  # the program and the pictures were read above
  one "$@"
  exit 0
fi

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT

# SIZE DPI ENV... | expected geometry
cases=(
  "1920x1080 - GDK_SCALE=2|218,190 1106x748"
  "1920x1080 192 |218,190 1106x748"
  "1920x1080 - QT_SCALE_FACTOR=1.5|218,190 1106x748"
  "1920x1080 - GDK_SCALE=1.4|109,95 553x374"
  "1920x1080 96 GDK_SCALE=2|218,190 1106x748"
  "1920x1080 192 GDK_SCALE=1|109,95 553x374"
  "1920x1080 - |109,95 553x374"
  "1024x768 - GDK_SCALE=2|109,95 553x374"
  "1024x768 192 |109,95 553x374"
  "3840x2160 - GDK_SCALE=3|327,285 1659x1122"
  "1280x800 - GDK_SCALE=2|174,52 1106x748"
)
n=0
pids=()
for c in "${cases[@]}"; do
  n=$((n + 1))
  read -r size dpi env <<< "${c%%|*}"
  mkdir "$top/$n"
  # shellcheck disable=SC2086
  bash "$0" --one "$program" "$pictures" "$top/$n" "$size" "$dpi" ${env:-QUARNEL_NOTHING=} \
    > "$top/$n/log" 2>&1 &
  pids+=($!)
done
# The player's choice wins over the desktop's.
QUARNEL_ARGS="--scale 2" bash "$0" --one "$program" "$pictures" "$top/arg2" 1920x1080 - \
  QUARNEL_NOTHING= > "$top/arg2.log" 2>&1 &
pids+=($!)
QUARNEL_ARGS="--scale 1" bash "$0" --one "$program" "$pictures" "$top/arg1" 1920x1080 192 \
  GDK_SCALE=2 > "$top/arg1.log" 2>&1 &
pids+=($!)
for p in "${pids[@]}"; do wait "$p" || true; done

bad=0
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  want=${c##*|}
  got=$(cat "$top/$n/geometry" 2>/dev/null || echo "no window: $(cat "$top/$n/log")")
  if [ "$got" = "$want" ]; then echo "ok: ${c%%|*} -> $got"; else
    echo "FAIL: ${c%%|*}: got $got, want $want" >&2; bad=1; fi
done
for a in "arg2|218,190 1106x748" "arg1|109,95 553x374"; do
  got=$(cat "$top/${a%%|*}/geometry" 2>/dev/null || echo "no window: $(cat "$top/${a%%|*}.log")")
  if [ "$got" = "${a##*|}" ]; then echo "ok: --scale ${a:3:1} -> $got"; else
    echo "FAIL: --scale ${a:3:1}: got $got, want ${a##*|}" >&2; bad=1; fi
done
[ "$bad" = 0 ] || exit 1

# A whole idle round at 1x and at 2x side by side, each in its own server:
# once the count is over the screen stands still, and the 2x client area
# must be the 1x one with every pixel made a 2x2 block.
bash "$0" --one "$program" "$pictures" "$top/one" 1920x1080 - --shot-at-end GDK_SCALE=1 \
  > "$top/one.log" 2>&1 &
p1=$!
bash "$0" --one "$program" "$pictures" "$top/two" 1920x1080 - --shot-at-end GDK_SCALE=2 \
  > "$top/two.log" 2>&1 &
p2=$!
wait "$p1" || fail "1x: $(cat "$top/one.log")"
wait "$p2" || fail "2x: $(cat "$top/two.log")"
[ "$(identify -format '%wx%h' "$top/one/client.png")" = 553x374 ] || fail "1x shot is not 553x374"
[ "$(identify -format '%wx%h' "$top/two/client.png")" = 1106x748 ] || fail "2x shot is not 1106x748"
convert "$top/one/client.png" -sample 200% "$top/enlarged.png"
cp "$top/two/client.png" "$top/twice.png"
frames="$(cat "$top/one/frame") $(cat "$top/two/frame")"
echo "last frames at 1x and 2x: $frames"
if [ "$frames" != "moto moto" ] && [ "$frames" != "pomu pomu" ]; then
  # The two rounds ended on different frames even after another round:
  # only what both show can be compared. moto and pomu differ in the
  # striker, the centre and the kneader, all within stage x 110-539,
  # y 20-289 (the sprite layout).
  for f in "$top/enlarged.png" "$top/twice.png"; do
    convert "$f" -fill black -draw 'rectangle 220,40 1079,579' "$f"
  done
  echo "the cats' box left out"
fi
differ=$(compare -metric AE "$top/enlarged.png" "$top/twice.png" null: 2>&1 || true)
echo "pixels of the 2x screen that differ from the 1x screen enlarged: $differ"
[ "$differ" = 0 ] || fail "the 2x screen is not the 1x screen enlarged"
# The shot must be of a finished round, not of an empty window.
colours=$(convert "$top/one/client.png" -format '%k' info:)
[ "$colours" -gt 100 ] || fail "the 1x shot has only $colours colours"
echo "ok: the 2x screen is the 1x screen enlarged exactly ($colours colours)"
