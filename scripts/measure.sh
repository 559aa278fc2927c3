#!/usr/bin/env bash
# Measures what the running game costs, beside a probe that does only the
# least any game of this kind must do (fill and present a 553 x 374 window
# surface every 55 ms): CPU in each state of a round, with no sound device,
# with no sound driver and with a PulseAudio server on a null sink (the
# server's own CPU counted too), memory, exec to first frame and the pacing
# of the frame tick. Prints one table. Asserts nothing about the figures;
# exits non-zero only when it could not measure.
#
#   bash scripts/measure.sh            15 s windows, about 7 minutes
#   bash scripts/measure.sh --quick    5 s windows, about 2 minutes
# ROUNDS (default 3; 1 with --quick) sets how many windows each state with
# the random strikes in it gets.
#
# Then the game at scale 2 (--scale 2, a 1106 x 748 client area) beside the
# probe at the same size: CPU idle and with Space held, ticks, memory. With
# Space held the game is set against the probe twice: the probe idle in the
# same windows, and the probe with Space held itself in a window of its own.
# JOBS (default: the core count) sets the build's jobs; the table comes
# from scripts/measure-report.sh.
#
# Everything runs in one private Xvfb; the idle round, closing count and
# finished state are measured for the three sound setups at once (one game
# each, side by side), Space held one game at a time (ROUNDS windows
# each, as the idle round has, for the random strikes). CPU comes from the
# processes' CPU-time clocks, which the kernel keeps to the nanosecond
# (/proc/PID/stat's hundredths of a second would be a few ticks a window).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD

window_s=15
rounds=${ROUNDS:-3}
tick_segments=3
starts=10
case "${1:-}" in
  "") ;;
  --quick) window_s=5 rounds=${ROUNDS:-1} tick_segments=1 starts=5 ;;
  *)
    echo "usage: bash scripts/measure.sh [--quick]" >&2
    exit 2
    ;;
esac
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "measure: ROUNDS must be a whole number, not '$rounds'" >&2; exit 2; }

fail() {
  echo "measure: $*" >&2
  exit 1
}
note() { echo "measure: $*" >&2; }

for tool in cmake cc pkg-config Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/install-deps.sh)"
done
have_pulse=1
if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
  have_pulse=0
  note "pulseaudio or pactl is missing (Debian: pulseaudio pulseaudio-utils): no sound-server rows"
fi

jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || fail "JOBS must be a positive number, not '$jobs'"
build=$root/build-measure
run=$build/run
scratch=$(mktemp -d -t quarnel-measure.XXXXXX)

# Every child is ended on the way out, however the script ends.
children=()
pulse_up=0
# Run by x.sh's exit trap, before the X server goes.
cleanup() {
  set +e
  local p i alive
  for p in "${children[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ "$pulse_up" = 1 ]; then pulse_stop || true; fi
  for i in $(seq 30); do
    alive=0
    for p in "${children[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for p in "${children[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  for p in "${children[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
# shellcheck source=scripts/lib/x.sh
source scripts/lib/x.sh
x_trap
x_at_exit cleanup

# Children also die with the script if it is killed outright.
pdeath=()
if setpriv --help 2>/dev/null | grep -q pdeathsig; then pdeath=(setpriv --pdeathsig KILL --); fi

# --- build -------------------------------------------------------------------
note "building build-measure (Release), the probe and the X helper"
{
  # Only the game: the tests and benchmarks are not measured here.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCHMARKS=OFF &&
    cmake --build "$build" -j "$jobs" --target quarnel
} >"$scratch/build.log" 2>&1 || {
  tail -n 30 "$scratch/build.log" >&2
  fail "the game did not build (log above)"
}
pictures=("$run"/*.jpg)
if [ ! -x "$run/quarnel" ] || [ ! -e "${pictures[0]}" ]; then fail "no game or no pictures in $run"; fi
# shellcheck disable=SC2046
cc -O2 -Wall -Wextra -o "$build/present_probe" bench/present_probe.c \
  $(pkg-config --cflags --libs sdl2) 2>"$scratch/probe.log" || {
  cat "$scratch/probe.log" >&2
  fail "the probe did not build"
}

# The X side (find a window, time the first frame, catch the closing count,
# sample the screen for tick intervals) needs millisecond polling that a
# shell cannot do: bench/measure_x.c.
# shellcheck disable=SC2046
cc -O2 -Wall -Wextra -o "$build/measure_x" bench/measure_x.c \
  $(pkg-config --cflags --libs x11) 2>"$scratch/helper.log" || {
  cat "$scratch/helper.log" >&2
  fail "the X helper did not build (libx11-dev)"
}
mx=$build/measure_x

# --- X server and sound server -------------------------------------------------
# Wide enough for the three games side by side, and later for the game and
# the probe at scale 2.
x_start "$scratch/x" --size 2300x820 || fail "no private X server"

sounds=(dummy none)
if [ "$have_pulse" = 1 ]; then
  # shellcheck source=scripts/lib/pulse.sh
  source scripts/lib/pulse.sh
  mkdir -p "$scratch/pulse"
  pulse_start "$scratch/pulse" || fail "the private PulseAudio server did not start"
  pulse_up=1
  children+=("$PULSE_PID")
  sounds+=(pulse)
fi

# The environment of a game for each sound setup, into env_cmd: SDL's dummy
# device (plays into nothing at the device's pace), a driver name SDL does
# not know (no device at all), and the private server's null sink.
sound_env() {
  case $1 in
    dummy) env_cmd=(env -u PULSE_SERVER -u PULSE_COOKIE SDL_AUDIODRIVER=dummy) ;;
    none) env_cmd=(env -u PULSE_SERVER -u PULSE_COOKIE SDL_AUDIODRIVER=none) ;;
    pulse) env_cmd=(env SDL_AUDIODRIVER=pulseaudio "PULSE_SERVER=$PULSE_SERVER"
      "PULSE_COOKIE=$PULSE_COOKIE") ;;
  esac
}

# A working directory laid out like a player's.
game_dir() {
  local dir=$scratch/$1
  mkdir -p "$dir"
  cp "${pictures[@]}" "$dir/"
  echo 0 >"$dir/saitoku.dat"
}

results=$scratch/results
: >"$results"

# --- exec to first frame ---------------------------------------------------------
for sound in "${sounds[@]}"; do
  note "exec to first frame, $sound: 1 + $starts starts"
  game_dir "first-$sound"
  sound_env "$sound"
  (cd "$scratch/first-$sound" && "${env_cmd[@]}" "$mx" first-frame $((starts + 1)) -- \
    "$run/quarnel" >first.txt 2>stderr.txt) || {
    cat "$scratch/first-$sound/stderr.txt" >&2
    fail "could not time the start with sound $sound"
  }
  # The first start fills the file caches and is not counted.
  tail -n +2 "$scratch/first-$sound/first.txt" | sort -n | awk -v s="$sound" '
    { v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "first %s %.0f %.0f %.0f %d\n", s, m, v[1], v[NR], NR }' >>"$results"
done
# The same at scale 2, with no sound device.
note "exec to first frame, x2: 1 + $starts starts"
game_dir first-x2
sound_env none
(cd "$scratch/first-x2" && "${env_cmd[@]}" "$mx" first-frame $((starts + 1)) -- \
  "$run/quarnel" --scale 2 >first.txt 2>stderr.txt) || {
  cat "$scratch/first-x2/stderr.txt" >&2
  fail "could not time the start at scale 2"
}
tail -n +2 "$scratch/first-x2/first.txt" | sort -n | awk '
  { v[NR] = $1 }
  END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "first x2 %.0f %.0f %.0f %d\n", m, v[1], v[NR], NR }' >>"$results"

# --- the probe and one game per sound setup, side by side -------------------------
declare -A pid win sound_of
place=(10 570 1130)
"${pdeath[@]}" "$build/present_probe" 10 430 >"$scratch/probe.txt" 2>&1 &
pid[probe]=$!
children+=("${pid[probe]}")
win[probe]=$("$mx" window "${pid[probe]}" "present probe" 10) || fail "the probe's window did not show"

i=0
for sound in "${sounds[@]}"; do
  game_dir "game-$sound"
  sound_env "$sound"
  (cd "$scratch/game-$sound" &&
    exec "${pdeath[@]}" "${env_cmd[@]}" "$run/quarnel" >stdout.txt 2>stderr.txt) &
  pid[$sound]=$!
  children+=("${pid[$sound]}")
  win[$sound]=$("$mx" window "${pid[$sound]}" Quarnel 10) || {
    cat "$scratch/game-$sound/stderr.txt" >&2
    fail "the game's window did not show with sound $sound"
  }
  sound_of[${win[$sound]}]=$sound
  xdotool windowmove "${win[$sound]}" "${place[$i]}" 10
  i=$((i + 1))
done
pid[server]=${PULSE_PID:-0}

# --- CPU ---------------------------------------------------------------------------
declare -A snap0 snap1

# The CPU nanoseconds of each process named, and the time, into the array
# named.
# shellcheck disable=SC2034,SC2154
snapshot() {
  local -n into=$1
  shift
  local key out i=0
  local -a pids ns
  for key in "$@"; do pids+=("${pid[$key]}"); done
  into[time]=${EPOCHREALTIME/./}
  out=$("$mx" cpu "${pids[@]}") || fail "a measured process has ended ($*)"
  mapfile -t ns <<<"$out"
  for key in "$@"; do
    into[$key]=${ns[$i]}
    i=$((i + 1))
  done
}

seconds() { printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)); }

# Records, for each sound setup named, the game's, the probe's and the
# server's CPU between snap0 and snap1.
record() {
  local state=$1 s wall
  shift
  wall=$(seconds $((snap1[time] - snap0[time])))
  for s in "$@"; do
    echo "cpu $state $s game $((snap1[$s] - snap0[$s])) 1000000000 $wall"
    echo "cpu $state $s probe $((snap1[probe] - snap0[probe])) 1000000000 $wall"
    if [ "$s" = pulse ]; then
      echo "cpu $state $s server $((snap1[server] - snap0[server])) 1000000000 $wall"
    fi
  done >>"$results"
}

keys_for() {
  keys=("$@" probe)
  if [[ " $* " == *" pulse "* ]]; then keys+=(server); fi
}

measure_window() {
  local state=$1 secs=$2
  shift 2
  keys_for "$@"
  snapshot snap0 "${keys[@]}"
  sleep "$secs"
  snapshot snap1 "${keys[@]}"
  record "$state" "$@"
}

wait_until() {
  local left=$(($1 - ${EPOCHREALTIME/./}))
  if [ "$left" -gt 0 ]; then sleep "$(seconds "$left")"; fi
}

# Idle rounds, their closing counts and the finished state, all setups at
# once. The round ends 29-30 s after Enter (Enter keeps the clock's beat),
# then the count runs 41 ticks of 55 ms with a beep each.
count_args=()
for sound in "${sounds[@]}"; do count_args+=("${win[$sound]}:${pid[$sound]}"); done
for round in $(seq "$rounds"); do
  if [ "$round" = 1 ]; then
    note "round 1 of $rounds: idle round, closing count, finished"
  else
    note "round $round of $rounds: idle round, closing count"
  fi
  t0=${EPOCHREALTIME/./}
  for sound in "${sounds[@]}"; do xdotool windowfocus --sync "${win[$sound]}" key Return; done
  sleep 1
  measure_window idle "$window_s" "${sounds[@]}"
  wait_until $((t0 + 27500000))
  "$mx" count 20 "${pid[probe]}" "${pid[server]}" "${count_args[@]}" >"$scratch/count" ||
    fail "no closing count seen in round $round"
  while read -r w wall g p srv; do
    s=${sound_of[$w]}
    echo "cpu count $s game $g 1 $wall"
    echo "cpu count $s probe $p 1 $wall"
    if [ "$s" = pulse ]; then echo "cpu count $s server $srv 1 $wall"; fi
  done <"$scratch/count" >>"$results"
  if [ "$round" = 1 ]; then
    sleep 0.5
    measure_window finished "$window_s" "${sounds[@]}"
  fi
done

# Space held, one game at a time with the keyboard on it. A round with the
# paws always in ends at the eighth miss, with about one strike a second,
# so Enter restarts it every 2 s; the release of Enter takes the paws out,
# so Space goes down again.
restart() { xdotool keyup space key Return keydown space; }
# Space held in window $1 for a measuring window, Enter every 2 s; the CPU of
# the processes named after it, into snap0 and snap1.
hold_space() {
  local window=$1 left seg
  shift
  xdotool windowfocus --sync "$window" key Return keydown space
  sleep 0.5
  snapshot snap0 "$@"
  left=$window_s
  while [ "$left" -gt 0 ]; do
    seg=$((left < 2 ? left : 2))
    sleep "$seg"
    left=$((left - seg))
    if [ "$left" -gt 0 ]; then restart; fi
  done
  snapshot snap1 "$@"
}
# Space held in game $1, whose score label is at $2 (x,y,w,h): CPU over
# $rounds windows (the strikes are random, and each miss redraws more), then
# the ticks. The score changes on every tick while kneading, the probe on
# every frame: 2 s samples, each in a fresh round.
space_held() {
  local sound=$1 score=$2
  keys_for "$sound"
  for _ in $(seq "$rounds"); do
    hold_space "${win[$sound]}" "${keys[@]}"
    record space "$sound"
    xdotool keyup space
  done
  for _ in $(seq "$tick_segments"); do
    restart
    sleep 0.3
    "$mx" ticks 2 "${win[$sound]}:$score" "${win[probe]}:0,0,16,16" |
      sed "s/^/tick $sound /" >>"$results" || fail "could not sample the ticks of $sound"
  done
  xdotool keyup space
}
# The probe with the keyboard on it, Space held and Enter every 2 s the same
# way: the floor of the same situation, the held key's repeats and their
# events in it too (the probe reads them as key codes). Its CPU alone, as
# the state "held" for scale $1.
probe_held() {
  local wall
  for _ in $(seq "$rounds"); do
    hold_space "${win[probe]}" probe
    xdotool keyup space
    wall=$(seconds $((snap1[time] - snap0[time])))
    echo "cpu held $1 probe $((snap1[probe] - snap0[probe])) 1000000000 $wall" >>"$results"
  done
}
for sound in "${sounds[@]}"; do
  note "Space held: $sound"
  space_held "$sound" 80,8,161,33
done
note "Space held: the probe"
probe_held x1

# --- memory --------------------------------------------------------------------------
for key in "${sounds[@]}" probe; do
  awk -v k="$key" '/^VmRSS:/ { r = $2 } /^VmHWM:/ { h = $2 } END { print "mem", k, r, h }' \
    "/proc/${pid[$key]}/status" >>"$results"
done

# --- scale 2 ----------------------------------------------------------------------
# The scale-1 games and probe make way; the same measures at twice the size.
for key in "${sounds[@]}" probe; do kill "${pid[$key]}" 2>/dev/null || true; done
for key in "${sounds[@]}" probe; do wait "${pid[$key]}" 2>/dev/null || true; done
note "scale 2: the game and the probe at 1106 x 748"
"${pdeath[@]}" "$build/present_probe" --scale 2 1150 10 >"$scratch/probe2.txt" 2>&1 &
pid[probe]=$!
children+=("${pid[probe]}")
win[probe]=$("$mx" window "${pid[probe]}" "present probe" 10) || fail "the probe's window did not show at scale 2"
game_dir game-x2
sound_env none  # the probe plays nothing either
(cd "$scratch/game-x2" &&
  exec "${pdeath[@]}" "${env_cmd[@]}" "$run/quarnel" --scale 2 >stdout.txt 2>stderr.txt) &
pid[x2]=$!
children+=("${pid[x2]}")
win[x2]=$("$mx" window "${pid[x2]}" Quarnel 10) || {
  cat "$scratch/game-x2/stderr.txt" >&2
  fail "the game's window did not show at scale 2"
}
xdotool windowmove "${win[x2]}" 10 10
size2=$(xdotool getwindowgeometry "${win[x2]}" | sed -n 's/.*Geometry: *//p')
[ "$size2" = 1106x748 ] || note "at --scale 2 the game's window is ${size2:-unknown}, not 1106x748"
xdotool windowfocus --sync "${win[x2]}" key Return
sleep 1
measure_window idle "$window_s" x2
space_held x2 160,16,322,66
note "Space held: the probe at scale 2"
probe_held x2
for key in x2 probe; do
  name=$key
  [ "$key" = probe ] && name=probe2
  awk -v k="$name" '/^VmRSS:/ { r = $2 } /^VmHWM:/ { h = $2 } END { print "mem", k, r, h }' \
    "/proc/${pid[$key]}/status" >>"$results"
done

# --- the table -------------------------------------------------------------------------
rev=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  rev="$rev+changes"
fi
bash scripts/measure-report.sh "$results" "${sounds[*]} x2" "$tick_segments" \
  "Quarnel measure at $rev, $(date '+%Y-%m-%d %H:%M'), $(nproc) cores; CPU in % of one core"
