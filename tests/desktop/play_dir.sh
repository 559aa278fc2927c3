# shellcheck shell=bash disable=SC2034,SC2154  # $program and $box are for the callers, $game is theirs
# Sourced by the desktop tests that run the game on files of their own:
#   source tests/desktop/play_dir.sh PROGRAM PICTURE_DIR
# Afterwards: a private Xvfb (DISPLAY) and throwaway player, $program and
# $pictures made absolute, $work (removed on exit), and $play, a directory
# laid out like a player's by fresh_play. fail says why and exits 1;
# kill_quietly is kill for the cleanup, where the process may be gone.
program=$(realpath "$1")
pictures=$(realpath "$2")
# shellcheck source=scripts/lib/x.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/x.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
kill_quietly() { kill "$@" 2>/dev/null || true; }

work=$(mktemp -d)
x_trap
x_at_exit rm -rf "$work"
x_start "$work/x" || fail "no private X server"
x_player "$work/player"
export SDL_AUDIODRIVER=dummy
play=$work/play

# The pictures and a best score of 0, nothing else.
fresh_play() {
  rm -rf "$play"
  mkdir "$play"
  cp "$pictures"/neko1.jpg "$pictures"/neko2.jpg "$pictures"/back.jpg "$play/"
  printf '0\n' >"$play/saitoku.dat"
}

# The error box titled $1 of the game $game: its window id in $box, waiting
# 20 s at most; fails at once when the game ends first. Read from the
# window tree: SDL names a message box in a way xdotool's search misses.
wait_box_titled() {
  local title=$1 i id
  box=
  for i in $(seq 200); do
    id=$(x_tool xwininfo -root -tree | awk -v t="\"$title\"" 'index($0, t) {print $1; exit}') || true
    if [ -n "$id" ] && x_tool xwininfo -id "$id" | grep -q IsViewable; then
      box=$id
      return 0
    fi
    kill -0 "$game" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
