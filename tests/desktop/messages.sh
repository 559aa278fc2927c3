#!/usr/bin/env bash
# What the real program says, in a private Xvfb: the command line's help,
# version and errors; file errors naming the file in full and saying what
# to do; a UTF-8 mark in saitoku.dat read as nothing; and the error box
# ending with the program on SIGINT, SIGTERM and SIGHUP.
#   messages.sh PROGRAM PICTURE_DIR VERSION
set -euo pipefail
version=$3
# shellcheck source=tests/desktop/play_dir.sh
source "$(dirname "$0")/play_dir.sh" "$1" "$2"

# --- The command line -------------------------------------------------------
usage_line='Usage: quarnel [--scale N] [--help] [--version]'
# run_args CODE FIRST-LINE STREAM ARG...: the exit code, and the first line
# on stdout or stderr (the other stream empty); no window ever shows.
run_args() {
  local want_code=$1 want_first=$2 stream=$3 code=0
  shift 3
  timeout 10 "$program" "$@" >"$work/out" 2>"$work/err" </dev/null || code=$?
  [ "$code" = "$want_code" ] || fail "quarnel $*: exit code $code, not $want_code"
  local said=$work/$stream other=$work/err
  [ "$stream" = out ] || other=$work/out
  [ "$(head -n 1 "$said")" = "$want_first" ] ||
    fail "quarnel $*: first line '$(head -n 1 "$said")', not '$want_first'"
  [ ! -s "$other" ] || fail "quarnel $*: unexpected output: $(cat "$other")"
}
run_args 0 "$usage_line" out --help
for word in Space Enter saitoku.dat neko1.jpg '--scale N' --version; do
  grep -qF -- "$word" "$work/out" || fail "--help does not name $word"
done
run_args 0 "quarnel $version" out --version
[ "$(wc -l <"$work/out")" = 1 ] || fail "--version printed more than one line"
run_args 2 'quarnel: unknown option "--fullscreen"' err --fullscreen
[ "$(sed -n 2p "$work/err")" = "$usage_line" ] || fail "no usage after the error"
run_args 2 'quarnel: --scale wants a whole number from 1 to 8, not "9"' err --scale 9
run_args 2 'quarnel: --scale wants a whole number from 1 to 8, not "x"' err --scale=x
run_args 2 'quarnel: --scale needs a whole number from 1 to 8' err --scale
# Through the installed command: the same texts, and no data directory
# made for a player who only asked.
sed -e "s#@QUARNEL_SH_PROGRAM@#$program#" -e "s#@QUARNEL_SH_PICTURES@#$pictures#" \
  "$(dirname "$0")/../../packaging/linux/quarnel.sh.in" >"$work/launcher"
for arg in --help --version; do
  sh "$work/launcher" "$arg" >"$work/out" || fail "the quarnel command with $arg failed"
  cmp -s "$work/out" <("$program" "$arg") || fail "the quarnel command's $arg differs"
done
[ ! -e "$XDG_DATA_HOME/quarnel" ] || fail "the quarnel command made a data directory for --help"
echo "command line: --help, --version and the errors as expected"

# --- Errors in a box ----------------------------------------------------------
game=
start_game() {
  (cd "$play" && exec "$program" 2>"$work/stderr") &
  game=$!
  x_kill_at_exit "$game"
}

# The error box's window id in $box, waiting 20 s at most.
wait_box() { wait_box_titled "Quarnel: error"; }

# No error box left on the screen, waiting 5 s at most.
box_gone() {
  local i
  for i in $(seq 50); do
    x_tool xwininfo -root -tree | grep -q '"Quarnel: error"' || return 0
    sleep 0.1
  done
  return 1
}

# The exit code of the game, waiting 10 s at most (then 137: killed).
wait_code() {
  local watchdog
  (sleep 10 && kill -KILL "$game" 2>/dev/null) &
  watchdog=$!
  code=0
  wait "$game" || code=$?
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
}

# error_case LINE: the game ends at start with exactly LINE on stderr, in a
# box, and code 1 once the box's button is pressed.
error_case() {
  local want=$1
  start_game
  wait_box ||
    fail "no error box; stderr: $(cat "$work/stderr")"
  [ "$(cat "$work/stderr")" = "$want" ] || fail "stderr: '$(cat "$work/stderr")', not '$want'"
  x_tool xdotool windowfocus --sync "$box" key Return
  wait_code
  [ "$code" = 1 ] || fail "exit code $code after the box's button, not 1"
}

again="To start again from 0, delete it or write 0 in it"
fresh_play
printf 'abc\n' >"$play/saitoku.dat"
error_case "quarnel: $play/saitoku.dat: \"abc\" is not a whole number. $again"
# UTF-16 without its mark (with it, the number is read).
printf '4\x000\x00\r\x00\n\x00' >"$play/saitoku.dat"
error_case "quarnel: $play/saitoku.dat: the file is UTF-16 (little-endian) text without a byte-order mark, which the game cannot read; save it as plain text (UTF-8 or ASCII). $again"
# C1 controls, which some terminals obey, quoted escaped.
printf '1\xc2\x9b2J\x9b\n' >"$play/saitoku.dat"
error_case "quarnel: $play/saitoku.dat: \"1\\xC2\\x9B2J\\x9B\" is not a whole number. $again"
rm "$play/saitoku.dat"
error_case "quarnel: $play/saitoku.dat: cannot open: No such file or directory. To start from 0, make it with 0 in it"
fresh_play
printf 'not a picture' >"$play/back.jpg"
start_game
wait_box || fail "no box for a bad picture"
grep -q "^quarnel: $play/back.jpg: cannot load the picture" "$work/stderr" ||
  fail "the picture's error does not name it in full: $(cat "$work/stderr")"
kill "$game"
wait_code
[ "$code" = 143 ] || fail "SIGTERM during the picture's box: exit code $code, not 143"
box_gone || fail "the error box stays after its program was ended"
echo "errors: the files named in full, with what to do"

# A "UTF-8 with BOM" file is read: the game window shows, no error.
fresh_play
printf '\xef\xbb\xbf0\r\n' >"$play/saitoku.dat"
start_game
x_wait_window '^Quarnel$' --pid "$game" --timeout 20 ||
  fail "a marked file stops the game: $(cat "$work/stderr")"
kill -TERM "$game"
wait "$game" || true
[ ! -s "$work/stderr" ] || fail "a marked file gave: $(cat "$work/stderr")"
echo "a UTF-8 mark before the number is read as nothing"

# The box ends with the program on a signal, with 128 + its number.
fresh_play
printf 'abc\n' >"$play/saitoku.dat"
for sig in INT:130 TERM:143 HUP:129; do
  start_game
  wait_box || fail "no error box for SIG${sig%:*}"
  kill -s "${sig%:*}" "$game"
  wait_code
  [ "$code" = "${sig#*:}" ] || fail "SIG${sig%:*}: exit code $code, not ${sig#*:} (137: the box outlived it)"
  box_gone || fail "the error box stays after SIG${sig%:*} ended its program"
done
echo "the error box ends with the program on SIGINT, SIGTERM and SIGHUP"
