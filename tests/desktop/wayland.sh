#!/usr/bin/env bash
# The game on a Wayland desktop, each case in a private headless sway of its
# own, side by side: the finished idle round at output scale 1 is the X11
# screen pixel for pixel and at scale 2 the same with every pixel a 2x2
# block; Space held kneads, Enter restarts, a round ends and saves its best;
# F11 fills the output and gives the window back; the close box ends the
# game with 0; with no compositor answering the game comes up on X11; a
# window that cannot be drawn, or a display lost mid-round, ends the game
# with 1 and its message before any round is saved.
#   wayland.sh PROGRAM PICTURE_DIR CANNOT_DRAW_LIBRARY
set -euo pipefail
mode=all
if [ "${1-}" = --one ]; then mode=one; shift; fi
program=$(realpath "$1")
pictures=$(realpath "$2")
cannot_draw=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

# The game in WORK/play with a saitoku.dat holding BEST, started with ENV
# words before it; GAME is its process id.
start_game() {
  local work=$1 best=$2
  shift 2
  mkdir "$work/play"
  cp "$pictures"/neko1.jpg "$pictures"/neko2.jpg "$pictures"/back.jpg "$work/play/"
  echo "$best" > "$work/play/saitoku.dat"
  (cd "$work/play" && SDL_AUDIODRIVER=dummy QUARNEL_TICK_LOG="$work/ticks" exec env "$@" "$program" \
    2> "$work/stderr") &
  GAME=$!
  x_kill_at_exit "$GAME"
}

# Waits up to S seconds for COMMAND to succeed.
within() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The game's exit code once it has ended, within S seconds; 124 if it runs on.
exit_code() {
  local seconds=$1
  within "$seconds" eval '! kill -0 "$GAME" 2>/dev/null' || return 124
  local code=0
  wait "$GAME" || code=$?
  return "$code"
}

shot() { x_tool grim -g "$W_RECT" "$1"; }
# The score's corner of a shot: 得点 and its number.
score_corner() { convert "$1" -crop 250x26+0+0 +repage "$2"; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = 0 ]; }

# Once an idle round is over (its 40000 saved at the end of the count),
# takes shots with SHOT... (the last word is the file) until two agree, and
# leaves the frame the round ended on in WORK/frame: a strike on the last
# tick leaves pomu up.
finished() {
  local work=$1 _
  shift
  local file=${*: -1}
  within 60 eval '[ "$(cat "$work/play/saitoku.dat")" = 40000 ]' ||
    fail "the idle round did not end: $(cat "$work/stderr")"
  "$@"
  for _ in $(seq 40); do
    sleep 0.25
    mv "$file" "$work/before.png"
    "$@"
    same "$work/before.png" "$file" && break
  done
  same "$work/before.png" "$file" || fail "the screen did not stand still after the round"
  awk '$2 == "frame" { f = $3 } END { print f }' "$work/ticks" > "$work/frame"
}

one() {
  local case=$1 work=$2
  # shellcheck source=scripts/lib/x.sh
  source "$here/../../scripts/lib/x.sh"
  # shellcheck source=scripts/lib/sway.sh
  source "$here/../../scripts/lib/sway.sh"
  x_trap
  x_player "$work/player"
  case $case in
    idle1 | idle2)
      # A whole idle round: once the count is over the screen stands still.
      if [ "$case" = idle1 ]; then w_start "$work/wl"; else w_start "$work/wl" --scale 2 --size 2560x1600; fi
      start_game "$work" 0
      w_wait_window Quarnel --pid "$GAME" --timeout 15 || fail "$case: no window: $(cat "$work/stderr")"
      echo "$W_RECT" > "$work/rect"
      finished "$work" shot "$work/client.png"
      ;;
    x11)
      x_start "$work/x" --size 1920x1080
      start_game "$work" 0 GDK_SCALE=1
      x_wait_window '^Quarnel$' --pid "$GAME" --timeout 15 || fail "x11: no window: $(cat "$work/stderr")"
      finished "$work" x_tool import -window "$X_WINDOW" "$work/client.png"
      ;;
    play)
      w_start "$work/wl"
      start_game "$work" 0
      w_wait_window Quarnel --pid "$GAME" --timeout 15 || fail "play: no window: $(cat "$work/stderr")"
      shot "$work/start.png"
      score_corner "$work/start.png" "$work/zero.png"
      # Space held for 3 s, then Enter, as a player's keys come.
      x_tool wtype -P space -s 3000 -p space -s 500 -k Return &
      local keys=$!
      # Space held: the paws knead and the score leaves 0.
      kneads() { shot "$work/now.png" && score_corner "$work/now.png" "$work/c.png" && ! same "$work/c.png" "$work/zero.png"; }
      within 3 kneads || fail "play: Space held for 3 s, the score stayed 0"
      # Enter: a new round, the score 0 again.
      restarted() { shot "$work/now.png" && score_corner "$work/now.png" "$work/c.png" && same "$work/c.png" "$work/zero.png"; }
      within 8 restarted || fail "play: Enter did not restart the round"
      wait "$keys" || fail "play: wtype failed"
      # The round runs out by the clock (or the eighth miss) and its best is saved.
      saved() { grep -qx '[1-9][0-9]*' "$work/play/saitoku.dat"; }
      within 50 saved || fail "play: no best saved after a round: $(cat "$work/play/saitoku.dat")"
      kill -0 "$GAME" 2>/dev/null || fail "play: the game ended: $(cat "$work/stderr")"
      echo "play: kneaded, restarted, best $(cat "$work/play/saitoku.dat") saved"
      ;;
    fullscreen)
      # F11: the whole output, the game twice enlarged in the middle; F11
      # again: the window as it was.
      w_start "$work/wl"
      start_game "$work" 0
      w_wait_window Quarnel --pid "$GAME" --timeout 15 || fail "fullscreen: no window: $(cat "$work/stderr")"
      local windowed=$W_RECT _
      # The title bar can come late on a busy machine: the window's place is
      # the one that has stood for a second.
      for _ in $(seq 10); do
        sleep 1
        w_wait_window Quarnel --pid "$GAME" --timeout 5 || fail "fullscreen: the window went"
        [ "$W_RECT" = "$windowed" ] && break
        windowed=$W_RECT
      done
      x_tool wtype -k F11
      full() { w_wait_window Quarnel --pid "$GAME" --timeout 1 && [ "$W_RECT" = "0,0 1280x800" ]; }
      within 10 full || fail "fullscreen: after F11 the window is $W_RECT"
      sleep 0.5
      x_tool grim "$work/full.png"
      convert "$work/full.png" -crop 1106x748+87+26 +repage "$work/game.png"
      convert "$work/game.png" -sample '553x374!' -sample '1106x748!' "$work/blocks.png"
      same "$work/game.png" "$work/blocks.png" || fail "fullscreen: the game is not in 2x2 blocks at 87,26"
      x_tool wtype -k F11
      back() { w_wait_window Quarnel --pid "$GAME" --timeout 1 && [ "$W_RECT" = "$windowed" ]; }
      within 10 back || fail "fullscreen: after F11 again the window is $W_RECT, not $windowed"
      echo "fullscreen: F11 filled the output at 2x and gave the window back at $windowed"
      ;;
    fallback)
      # A Wayland socket that does not answer: X11 instead.
      x_start "$work/x"
      start_game "$work" 0 WAYLAND_DISPLAY="$work/no-such-socket"
      x_wait_window '^Quarnel$' --pid "$GAME" --timeout 15 ||
        fail "fallback: no window on X11: $(cat "$work/stderr")"
      echo "fallback: no compositor, the window on X11"
      ;;
    no-egl)
      # No EGL: SDL cannot make a Wayland window at all.
      w_start "$work/wl"
      start_game "$work" 7 LANG=ja_JP.UTF-8 SDL_VIDEO_EGL_DRIVER=/nonexistent
      ;;
    no-renderer | no-texture)
      w_start "$work/wl"
      start_game "$work" 7 LC_ALL=C LD_PRELOAD="$cannot_draw" QUARNEL_TEST_CANNOT_DRAW="${case#no-}"
      ;;
    x11-no-renderer)
      x_start "$work/x"
      start_game "$work" 7 LD_PRELOAD="$cannot_draw" QUARNEL_TEST_CANNOT_DRAW=renderer
      # The message in a box too, where X11 can show one: its button ends the game.
      box() { x_tool xwininfo -root -tree | awk '/"Quarnel: error"/ {print $1; exit}'; }
      within 15 eval '[ -n "$(box)" ]' || fail "x11-no-renderer: no error box: $(cat "$work/stderr")"
      x_tool xdotool windowfocus --sync "$(box)" key Return
      ;;
    close)
      # The close box: the compositor asks the window to close.
      w_start "$work/wl"
      start_game "$work" 7
      w_wait_window Quarnel --pid "$GAME" --timeout 15 || fail "close: no window: $(cat "$work/stderr")"
      x_tool swaymsg '[title="^Quarnel$"] kill' >/dev/null
      ;;
    lost)
      # The compositor goes away in the middle of a round.
      w_start "$work/wl"
      start_game "$work" 7 LANG=ja_JP.UTF-8
      w_wait_window Quarnel --pid "$GAME" --timeout 15 || fail "lost: no window: $(cat "$work/stderr")"
      sleep 1
      w_stop
      ;;
    x11-lost)
      x_start "$work/x"
      start_game "$work" 7
      x_wait_window '^Quarnel$' --pid "$GAME" --timeout 15 || fail "x11-lost: no window: $(cat "$work/stderr")"
      sleep 1
      x_stop
      ;;
  esac
  case $case in
    no-* | x11-no-* | lost | x11-lost | close)
      local code=0
      exit_code 15 || code=$?
      echo "$code" > "$work/code"
      ;;
  esac
  return 0
}

if [ "$mode" = one ]; then
  one "$4" "$5"
  exit 0
fi

command -v grim >/dev/null || fail "grim is missing (bash scripts/install-deps.sh)"
command -v wtype >/dev/null || fail "wtype is missing (bash scripts/install-deps.sh)"
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
cases=(idle1 idle2 x11 play fullscreen close fallback no-egl no-renderer no-texture x11-no-renderer lost x11-lost)
pids=()
for c in "${cases[@]}"; do
  mkdir "$top/$c"
  bash "$0" --one "$program" "$pictures" "$cannot_draw" "$c" "$top/$c" > "$top/$c/log" 2>&1 &
  pids+=($!)
done
bad=0
for i in "${!cases[@]}"; do
  wait "${pids[$i]}" || { echo "FAIL: ${cases[$i]}: $(cat "$top/${cases[$i]}/log")" >&2; bad=1; }
done
[ "$bad" = 0 ] || exit 1
cat "$top/play/log" "$top/fullscreen/log" "$top/fallback/log"
code=$(cat "$top/close/code")
[ "$code" = 0 ] || fail "close: exit code $code after the close box; stderr: $(cat "$top/close/stderr")"
[ "$(cat "$top/close/play/saitoku.dat")" = 7 ] || fail "close: saitoku.dat changed"
[ ! -s "$top/close/stderr" ] || fail "close: stderr: $(cat "$top/close/stderr")"
echo "ok: close: the close box ends the game with 0"

# Exit code 1, the message on stderr, and saitoku.dat as it was.
# CASE | the words expected on stderr
ended=(
  "no-egl|quarnel: ビデオドライバー wayland ではウィンドウを描けません"
  "no-renderer|quarnel: cannot draw the window with the video driver wayland (the test's stand-in cannot make a renderer)"
  "no-texture|quarnel: cannot draw the window with the video driver wayland (the test's stand-in cannot make a texture)"
  "x11-no-renderer|quarnel: cannot draw the window with the video driver x11 (the test's stand-in cannot make a renderer)"
  "lost|quarnel: ディスプレイ \""
  "x11-lost|quarnel: lost the connection to the display \":"
)
for e in "${ended[@]}"; do
  c=${e%%|*} words=${e#*|}
  code=$(cat "$top/$c/code")
  [ "$code" = 1 ] || { echo "FAIL: $c: exit code $code, not 1; stderr: $(cat "$top/$c/stderr")" >&2; bad=1; continue; }
  grep -qF -- "$words" "$top/$c/stderr" ||
    { echo "FAIL: $c: stderr lacks '$words': $(cat "$top/$c/stderr")" >&2; bad=1; continue; }
  [ "$(cat "$top/$c/play/saitoku.dat")" = 7 ] || { echo "FAIL: $c: saitoku.dat changed" >&2; bad=1; continue; }
  echo "ok: $c: exit 1, $(head -n 1 "$top/$c/stderr")"
done
grep -q 'X connection' "$top/x11-lost/stderr" && { echo "FAIL: Xlib's own words on stderr" >&2; bad=1; }
grep -q 'との接続が切れました (ビデオドライバー wayland)' "$top/lost/stderr" ||
  { echo "FAIL: lost: the message does not name the driver" >&2; bad=1; }
[ "$bad" = 0 ] || exit 1

[ "$(cat "$top/idle1/rect")" != "" ] || fail "no window place at scale 1"
size() { identify -format '%wx%h' "$1"; }
[ "$(size "$top/idle1/client.png")" = 553x374 ] || fail "scale 1: client area $(size "$top/idle1/client.png")"
[ "$(size "$top/idle2/client.png")" = 1106x748 ] || fail "scale 2: client area $(size "$top/idle2/client.png")"
[ "$(size "$top/x11/client.png")" = 553x374 ] || fail "X11: client area $(size "$top/x11/client.png")"
# Three rounds of their own: when they ended on different frames, only what
# moto and pomu share is compared. They differ in the striker, the centre
# and the kneader, all within stage x 110-539, y 20-289 (the sprite layout).
frames="$(cat "$top/idle1/frame") $(cat "$top/idle2/frame") $(cat "$top/x11/frame")"
echo "last frames at scale 1, scale 2 and on X11: $frames"
if [ "$frames" != "moto moto moto" ] && [ "$frames" != "pomu pomu pomu" ]; then
  for f in "$top/idle1/client.png" "$top/x11/client.png"; do
    convert "$f" -fill black -draw 'rectangle 110,20 539,289' "$f"
  done
  convert "$top/idle2/client.png" -fill black -draw 'rectangle 220,40 1079,579' "$top/idle2/client.png"
  echo "the cats' box left out"
fi
differ=$(compare -metric AE "$top/x11/client.png" "$top/idle1/client.png" null: 2>&1 || true)
echo "pixels of the Wayland screen at scale 1 that differ from the X11 screen: $differ"
[ "$differ" = 0 ] || fail "the Wayland screen at scale 1 is not the X11 screen"
convert "$top/idle1/client.png" -sample 200% "$top/enlarged.png"
differ=$(compare -metric AE "$top/enlarged.png" "$top/idle2/client.png" null: 2>&1 || true)
echo "pixels of the scale-2 screen that differ from the scale-1 screen enlarged: $differ"
[ "$differ" = 0 ] || fail "the scale-2 screen is not the scale-1 screen with every pixel a 2x2 block"
colours=$(convert "$top/idle1/client.png" -format '%k' info:)
[ "$colours" -gt 100 ] || fail "the scale-1 shot has only $colours colours"
echo "ok: Wayland at scale 1 is the X11 screen, at scale 2 its 2x2 enlargement ($colours colours)"
