#!/usr/bin/env bash
# Two copies of the game on one best score, in a private Xvfb: both read it
# before either saves; copy A kneads a little and ends first with more than
# a full life's 40000, copy B is left idle and ends last with 40000. The
# higher score must stay in saitoku.dat.
#   two_copies.sh PROGRAM PICTURE_DIR
set -euo pipefail
# shellcheck source=tests/desktop/play_dir.sh
source "$(dirname "$0")/play_dir.sh" "$1" "$2"
fresh_play

# Starts a copy in the shared directory; its pid in $copy.
start_copy() {
  (cd "$play" && QUARNEL_TICK_LOG="$work/$1.ticks" exec "$program" \
    2>"$work/$1.err") &
  copy=$!
  x_kill_at_exit "$copy"
}

# The game window of one copy: the same name for both, told apart by pid.
window_of() {
  local pid=$1 i id
  for i in $(seq 100); do
    id=$(x_tool xdotool search --all --onlyvisible --pid "$pid" --name '^Quarnel$' 2>/dev/null |
      head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits until a copy's round clock has shown 0 and its closing count has
# ended (the best is saved just before): 60 s at most.
wait_round_end() {
  local name=$1 _
  for _ in $(seq 600); do
    grep -q ' count off$' "$work/$name.ticks" 2>/dev/null && break
    sleep 0.1
  done
  grep -q ' clock 0$' "$work/$name.ticks" || fail "copy $name's round did not end"
  grep -q ' count off$' "$work/$name.ticks" || fail "copy $name's closing count did not end"
}

start_copy a
a=$copy
win_a=$(window_of "$a") || fail "copy A shows no window: $(cat "$work/a.err")"
start_copy b
b=$copy
window_of "$b" >/dev/null || fail "copy B shows no window: $(cat "$work/b.err")"

# Both have read 0. A few ticks of kneading in A; one miss in them would
# leave A below 40000, so the test then plays that copy's part itself.
x_tool xdotool windowfocus --sync "$win_a"
x_tool xdotool keydown space
sleep 0.15
x_tool xdotool keyup space

wait_round_end a
best=$(cat "$play/saitoku.dat")
[[ $best =~ ^[0-9]+$ ]] || fail "after copy A the file holds '$best'"
if [ "$best" -le 40000 ]; then
  echo "copy A was struck and ended at $best; the test saves 76000 in its place"
  printf '76000\n' >"$play/saitoku.dat"
  best=76000
fi
kill -0 "$b" 2>/dev/null || fail "copy B ended early: $(cat "$work/b.err")"

wait_round_end b
kill -0 "$a" 2>/dev/null || fail "copy A is gone: $(cat "$work/a.err")"
kill -0 "$b" 2>/dev/null || fail "copy B is gone: $(cat "$work/b.err")"
for name in a b; do
  [ ! -s "$work/$name.err" ] || fail "copy $name said: $(cat "$work/$name.err")"
done
now=$(cat "$play/saitoku.dat")
[ "$now" = "$best" ] || fail "copy B's 40000 replaced the better $best: the file holds '$now'"
echo "two copies: the better score $best stayed after the idle copy's 40000"
