#!/usr/bin/env bash
# The real game's sound through a real sound server, in a private Xvfb with
# real key events, the server's null sink recorded at its monitor:
#   - the server starts 5 s after the game: Space held then brings kone;
#   - the server is killed by its PID mid-round and started again: the next
#     Space held brings kone again;
#   - after the closing count of a round left alone the game's stream corks
#     soon after the last sound (under a second on a quiet machine), and
#     stays corked;
#   - the game writes nothing to stderr.
#   sound.sh PROGRAM PICTURE_DIR pulseaudio|pipewire
set -euo pipefail
kind=${3:-}
case $kind in
  pulseaudio) lib=pulse.sh ;;
  pipewire) lib=pipewire.sh ;;
  *) echo "usage: sound.sh PROGRAM PICTURE_DIR pulseaudio|pipewire" >&2; exit 2 ;;
esac
# shellcheck source=tests/desktop/play_dir.sh
source "$(dirname "$0")/play_dir.sh" "$1" "$2"
# shellcheck source=/dev/null
source "$(dirname "$0")/../../scripts/lib/$lib"
fresh_play
for p in parec pactl od awk; do command -v "$p" >/dev/null || fail "$p is missing"; done

srv=$work/srv
server_start() {
  if [ "$kind" = pulseaudio ]; then
    pulse_start "$srv" || fail "the private PulseAudio did not start"
    server_pid=$PULSE_PID
  else
    pipewire_start "$srv" || fail "the private PipeWire did not start"
    server_pid=$PIPEWIRE_PULSE_PID
  fi
}
server_stop() { if [ "$kind" = pulseaudio ]; then pulse_stop; else pipewire_stop; fi; }
x_at_exit server_stop
# Where the server will be; the game is told before it exists.
if [ "$kind" = pulseaudio ]; then
  address=unix:$srv/sock
else
  address=unix:$srv/runtime/pulse/native
fi

# The monitor from now on, mono at 44.1 kHz; $rec_anchor_ms is when frame
# $rec_anchor_frame arrived, for placing the recording in time.
rec_n=0
record() {
  stop_recording
  rec_n=$((rec_n + 1))
  rec=$work/monitor-$rec_n.raw
  PULSE_SERVER=$address parec -d null.monitor --raw --format=s16le --rate=44100 --channels=1 \
    --latency-msec=10 >"$rec" 2>"$work/parec.err" &
  rec_pid=$!
  local i
  for i in $(seq 250); do
    [ "$(stat -c %s "$rec")" -ge 8820 ] && break
    sleep 0.02
  done
  rec_anchor_ms=$(date +%s%3N)
  rec_anchor_frame=$(($(stat -c %s "$rec") / 2))
  [ "$rec_anchor_frame" -ge 4410 ] || fail "parec records nothing: $(cat "$work/parec.err")"
}
stop_recording() {
  if [ -n "${rec_pid:-}" ]; then
    kill_quietly "$rec_pid"
    wait "$rec_pid" 2>/dev/null || true
    rec_pid=
  fi
}
x_at_exit stop_recording
# The last frame of the recording above 0.1 of full scale, or -1.
last_loud() {
  od -An -v -t d2 -w2 "$rec" | awk 'BEGIN { l = -1 } { v = $1 < 0 ? -$1 : $1; if (v > 3277) l = NR - 1 } END { print l }'
}
# Seconds of the recording, in 10 ms pieces, that reach 0.05 of full scale.
# The mallet strikes by itself about once a second (petan, 0.2 s); only a
# held Space sounds for most of a second: kone at every tick, and the miss.
loud_seconds() {
  od -An -v -t d2 -w2 "$rec" | awk '
    { v = $1 < 0 ? -$1 : $1; if (v > m) m = v }
    NR % 441 == 0 { if (m > 1638) n++; m = 0 }
    END { printf "%.2f\n", n / 100 }'
}
# Kneading sounded for a good part of the hold: the server is found again
# within the hold (a new try every 500 ms, off the event thread), so on a
# loaded machine the first half second or so may still be silent.
kneaded() { awk -v s="$(loud_seconds)" 'BEGIN { exit !(s >= 0.4) }'; }

# The game's stream at the server: corked, playing, or none.
stream_state() {
  PULSE_SERVER=$address pactl list sink-inputs 2>/dev/null | awk '
    /^Sink Input #/ { c = "" }
    /Corked: yes/ { c = "corked" }
    /Corked: no/ { c = "playing" }
    /application.name = "Quarnel"/ { s = c }
    END { print (s == "" ? "none" : s) }'
}

# Space held 1.5 s with the monitor recorded, again until kneading sounds
# or 12 s have passed: on a busy machine the server comes back later. Each
# try after the first starts a fresh round, so the eighth miss cannot end
# the kneading.
knead_heard() {
  local end=$((SECONDS + 12)) tries=0
  while :; do
    [ "$((tries++))" = 0 ] || x_tool xdotool windowfocus --sync "$window" key Return
    record
    hold_space 1.5
    sleep 0.3
    stop_recording
    kneaded && return 0
    [ "$SECONDS" -lt "$end" ] || return 1
  done
}

hold_space() {
  x_tool xdotool windowfocus --sync "$window"
  x_tool xdotool keydown space
  sleep "$1"
  x_tool xdotool keyup space
}

export PULSE_SERVER=$address PULSE_COOKIE=$work/cookie SDL_AUDIODRIVER=pulseaudio
(cd "$play" && QUARNEL_TICK_LOG="$work/ticks" exec "$program" 2>"$work/stderr") &
game=$!
started=$SECONDS
x_kill_at_exit "$game"
x_wait_window '^Quarnel$' --pid "$game" --timeout 20 || fail "no game window: $(cat "$work/stderr")"
window=$X_WINDOW

# No server yet: Space held is silent, and must not hold the game up.
hold_space 0.5
while [ $((SECONDS - started)) -lt 5 ]; do sleep 0.1; done
server_start
export PULSE_SERVER=$address  # the libraries' stop functions unset it
knead_heard || fail "$kind started 5 s after the game: Space held 1.5 s sounded $(loud_seconds) s"
echo "a server started 5 s late: Space held 1.5 s sounded $(loud_seconds) s"

kill -KILL "$server_pid"
server_stop
export PULSE_SERVER=$address SDL_AUDIODRIVER=pulseaudio
hold_space 0.3  # Space with the server gone
server_start
export PULSE_SERVER=$address
knead_heard || fail "$kind killed by its PID and started again: Space held 1.5 s sounded $(loud_seconds) s"
echo "a server killed and started again: Space held 1.5 s sounded $(loud_seconds) s"

# The round's end. The holds above may have reached the eighth miss, which
# ends a round with no life left to count; Enter starts a round that no key
# touches, so it ends by the clock and the closing count beeps a tick at a
# time. The stream's state is looked at throughout.
counts() { grep -c ' count on$' "$work/ticks" || true; }
ended=$(counts)
x_tool xdotool windowfocus --sync "$window" key Return
record
states=$work/states
: >"$states"
for _ in $(seq 900); do
  echo "$(date +%s%3N) $(stream_state)" >>"$states"
  [ "$(counts)" -gt "$ended" ] && break
  sleep 0.05
done
[ "$(counts)" -gt "$ended" ] || fail "the round did not end"
end=$((SECONDS + 6))  # the count: up to 40 ticks of 55 ms, and a rest
while [ "$SECONDS" -lt "$end" ]; do
  echo "$(date +%s%3N) $(stream_state)" >>"$states"
  sleep 0.05
done
stop_recording
kill -0 "$game" 2>/dev/null || fail "the game ended: $(cat "$work/stderr")"
last=$(last_loud)
[ "$last" -ge 0 ] || fail "the closing count was not heard"
last_ms=$((rec_anchor_ms + (last - rec_anchor_frame) * 1000 / 44100))
read -r corked_ms after_cork < <(awk -v t="$last_ms" '
  $1 > t && $2 == "corked" && c == "" { c = $1 }
  c != "" && $2 != "corked" { bad = bad " " $1 ":" $2 }
  END { print (c == "" ? -1 : c), (bad == "" ? "none" : bad) }' "$states")
[ "$corked_ms" -ge 0 ] || fail "the stream never corked after the last sound: $(tail -n 5 "$states")"
took=$((corked_ms - last_ms))
echo "the stream corked $took ms after the last sound at the monitor"
# The game asks for the cork a few hundred ms after the last sound (a quiet
# machine shows 230-320 ms); the bound leaves room for a loaded one, where
# pactl's own run stretches the 50 ms sampling. A stream that never rests
# fails it all the same.
[ "$took" -le 2000 ] || fail "the stream corked $took ms after the last sound"
[ "$after_cork" = none ] || fail "the stream came back without a cue:$after_cork"
[ ! -s "$work/stderr" ] || fail "the game wrote to stderr: $(head -c 2000 "$work/stderr")"
echo "PASS"
