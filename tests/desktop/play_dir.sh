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
