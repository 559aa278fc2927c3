# shellcheck shell=bash
# Sourced by the desktop tests that run one game in a server of its own per
# case, many cases side by side:
#   source tests/desktop/one_game.sh PROGRAM PICTURE_DIR
#   one_game WORK SIZE WM DPI ENV...
# one_game starts a private Xvfb of SIZE (WM openbox or -, DPI for Xft.dpi
# or -), a throwaway player and a play directory in WORK, and the game in it
# with ENV and the words of $QUARNEL_ARGS, its stderr in WORK/stderr; it
# returns once the window shows (framed under a window manager), with
# X_WINDOW set and ONE_GAME_PID the game's process, or fails. Everything goes
# when the calling script ends.
program=$(realpath "$1")
pictures=$(realpath "$2")
one_game_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

one_game() {
  local work=$1 size=$2 wm=$3 dpi=$4
  shift 4
  # shellcheck source=scripts/lib/x.sh
  source "$one_game_here/../../scripts/lib/x.sh"
  x_trap
  local args=("$work/x" --size "$size") framed=()
  [ "$wm" = - ] || args+=(--wm "$wm") framed=(--framed)
  [ "$dpi" = - ] || args+=(--xft-dpi "$dpi")
  x_start "${args[@]}" || fail "no private X server"
  x_player "$work/player"
  mkdir "$work/play"
  cp "$pictures"/neko1.jpg "$pictures"/neko2.jpg "$pictures"/back.jpg "$work/play/"
  echo 0 > "$work/play/saitoku.dat"
  # shellcheck disable=SC2086 # the arguments are words
  (cd "$work/play" && SDL_AUDIODRIVER=dummy exec env "$@" "$program" ${QUARNEL_ARGS-} \
    2> "$work/stderr") &
  local game=$!
  # shellcheck disable=SC2034 # read by the sourcing script
  ONE_GAME_PID=$game
  x_kill_at_exit "$game"
  x_wait_window '^Quarnel$' --pid "$game" --timeout 20 "${framed[@]}" ||
    fail "no game window; stderr: $(cat "$work/stderr")"
}

# The place and size of window $1: "X,Y WxH".
geometry() {
  x_tool xwininfo -id "$1" | awk -F: '
    /Absolute upper-left X/ {gsub(/ /, "", $2); x = $2}
    /Absolute upper-left Y/ {gsub(/ /, "", $2); y = $2}
    /Width/ {gsub(/ /, "", $2); w = $2}
    /Height/ {gsub(/ /, "", $2); h = $2}
    END {print x "," y " " w "x" h}'
}
