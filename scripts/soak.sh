#!/usr/bin/env bash
# Soak: the real game in a private Xvfb, played with random keys (Space held
# for a while, Enter, other keys, bursts) for a while, in two builds:
#   1. AddressSanitizer + UndefinedBehaviorSanitizer: fails on any report,
#      also LeakSanitizer's at the normal close at the end;
#   2. Release: fails when the resident memory (VmRSS, sampled every few
#      seconds) grows over the run.
# Both fail when the game ends by itself, when it does not close cleanly
# (code 0) at the end, or when it hangs: while a round runs its clock ticks
# every second, so two screenshots of the window a few seconds apart differ.
#
#   bash scripts/soak.sh [minutes]   (default 2, shared by the two builds)
#
# Builds in build-soak/asan and build-soak/release (SOAK_DIR instead of
# build-soak when set); logs, RSS samples and
# the games' working directories in build-soak/run-*. SOAK_SEED=N repeats a
# run's keys exactly; the last line, "keys: <sha256>", is the hash of the
# keys sent, in order. JOBS (default: the core count) sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-2}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
  echo "usage: bash scripts/soak.sh [minutes]" >&2
  exit 2
fi
root=$PWD
out=$(realpath -m -- "${SOAK_DIR:-build-soak}")
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "soak: JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
seed=${SOAK_SEED:-$((RANDOM * 32768 + RANDOM))}
[[ $seed =~ ^[0-9]+$ ]] || { echo "soak: SOAK_SEED must be a number, not '$seed'" >&2; exit 2; }
RANDOM=$seed
phase_seconds=$((minutes * 60 / 2))
# Growth of the Release build's RSS from the first samples to the last that
# counts as a leak: a few MB, well above malloc's own ups and downs.
rss_slack_kb=${SOAK_RSS_SLACK_KB:-4096}

# Every draw happens in this shell, never in $(...): a subshell would reseed
# and the same seed would no longer give the same keys.
r=0
roll() { r=$((RANDOM % $1)); }  # r = 0 .. N-1

other_keys=(a z 1 Escape Tab BackSpace Left Up F1 shift+space ctrl+Return alt+a Return)

# The keys of one phase, drawn before anything runs, one action a line:
#   hold MS EXTRA_S   Space held MS ms, then EXTRA_S s more
#   key NAME          one key pressed and released
#   burst NAME...     keys 5 ms apart
#   pause MS          nothing for MS ms
#   check             a new round, and two screenshots 2.5 s apart must differ
# How many there are follows from the planned time, not from the clock, so
# a slow machine plays the same keys, only more slowly. Each xdotool call
# is counted at 30 ms.
plan() {
  local seconds=$1 file=$2 ms=0 next_check=20000 n
  : >"$file"
  while [ "$ms" -lt $((seconds * 1000)) ]; do
    if [ "$ms" -ge "$next_check" ]; then
      echo check >>"$file"
      ms=$((ms + 4000))
      roll 30
      next_check=$((ms + 30000 + r * 1000))
      continue
    fi
    roll 100
    if [ "$r" -lt 40 ]; then
      local hold extra=0
      roll 900
      hold=$((100 + r))
      roll 3
      [ "$r" -ne 0 ] || extra=1
      echo "hold $hold $extra" >>"$file"
      ms=$((ms + hold + extra * 1000 + 60))
    elif [ "$r" -lt 44 ]; then
      echo "key Return" >>"$file"
      ms=$((ms + 30))
    elif [ "$r" -lt 64 ]; then
      roll ${#other_keys[@]}
      echo "key ${other_keys[$r]}" >>"$file"
      ms=$((ms + 30))
    elif [ "$r" -lt 74 ]; then
      local burst=()
      roll 25
      n=$((5 + r))
      for _ in $(seq "$n"); do
        roll 4
        case $r in
          0 | 1) burst+=(space) ;;
          2)
            roll ${#other_keys[@]}
            burst+=("${other_keys[$r]}")
            ;;
          3) burst+=(Return) ;;
        esac
      done
      echo "burst ${burst[*]}" >>"$file"
      ms=$((ms + n * 5 + 30))
    else
      roll 800
      echo "pause $((200 + r))" >>"$file"
      ms=$((ms + 200 + r))
    fi
  done
}
mkdir -p "$out"
plan "$phase_seconds" "$out/plan-sanitizers"
plan "$phase_seconds" "$out/plan-release"
# What was really sent, in order; its hash ends the output.
sent=$out/keys-sent
: >"$sent"

for tool in Xvfb xdotool xwd md5sum sha256sum; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing" >&2; exit 1; }
done

echo "soak: building (sanitizers, Release)"
cmake -S . -B "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON -DQUARNEL_TESTS=OFF \
  -DQUARNEL_BENCHMARKS=OFF >/dev/null
cmake --build "$out/asan" -j "$jobs" --target quarnel >/dev/null
cmake -S . -B "$out/release" -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF \
  -DQUARNEL_BENCHMARKS=OFF >/dev/null
cmake --build "$out/release" -j "$jobs" --target quarnel >/dev/null

# shellcheck source=scripts/lib/x.sh
source scripts/lib/x.sh
game_pid=""
# shellcheck disable=SC2317  # run by the trap
kill_game() { if [ -n "$game_pid" ]; then kill -KILL "$game_pid" 2>/dev/null || true; fi; }
x_trap
x_at_exit kill_game
x_start "$out/x" || { echo "soak: no private X server" >&2; exit 1; }
x_player "$out/player"
export SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
echo "soak: $minutes min on display $DISPLAY, seed $seed"

pause_ms() { sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; }

shot() { xwd -id "$1" -silent 2>/dev/null | md5sum | cut -d' ' -f1; }

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

sanitizer_report() {
  grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Undefined|Leak)" "$1"
}

# One phase: plays the keys in plan file $3; writes its verdict to stdout; returns 1
# on a failure.
play() {
  local name=$1 binary=$2 plan_file=$3 check_rss=$4
  local dir=$out/run-$name
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$(dirname "$binary")"/{neko1,neko2,back}.jpg "$dir/"
  echo 0 >"$dir/saitoku.dat"
  : >"$dir/rss.log"
  (
    cd "$dir"
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
    export ASAN_OPTIONS="detect_leaks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    exec "$binary"
  ) 2>"$dir/stderr.log" &
  game_pid=$!

  if ! x_wait_window '^Quarnel$' --pid "$game_pid" --timeout 30; then
    echo "soak $name: FAILED: no game window; stderr:" >&2
    cat "$dir/stderr.log" >&2
    return 1
  fi
  local win=$X_WINDOW
  xdotool windowfocus --sync "$win" 2>/dev/null || true

  local start=$SECONDS next_rss=$SECONDS keys=0 hang_checks=0
  local failure="" action args
  while read -r action args; do
    if ! kill -0 "$game_pid" 2>/dev/null; then
      failure="the game ended by itself"
      break
    fi
    if sanitizer_report "$dir/stderr.log"; then
      failure="a sanitizer report"
      break
    fi
    if [ "$SECONDS" -ge "$next_rss" ]; then
      echo "$((SECONDS - start)) $(rss_kb "$game_pid")" >>"$dir/rss.log"
      next_rss=$((SECONDS + 5))
    fi
    echo "$name $action $args" >>"$sent"
    # shellcheck disable=SC2086  # args are key names, split on purpose
    case $action in
      check)
        # A new round: its clock changes the window every second.
        xdotool keyup space key Return 2>/dev/null || true
        sleep 1.5
        local a b
        a=$(shot "$win")
        sleep 2.5
        b=$(shot "$win")
        hang_checks=$((hang_checks + 1))
        if [ "$a" = "$b" ]; then
          failure="a hang: the window did not change for 2.5 s while a round ran"
          break
        fi
        ;;
      hold)
        local hold extra
        read -r hold extra <<<"$args"
        xdotool keydown space 2>/dev/null || true
        pause_ms "$hold"
        [ "$extra" -eq 0 ] || sleep "$extra"
        xdotool keyup space 2>/dev/null || true
        keys=$((keys + 1))
        ;;
      key)
        xdotool key $args 2>/dev/null || true
        keys=$((keys + 1))
        ;;
      burst)
        local burst
        read -r -a burst <<<"$args"
        xdotool key --delay 5 "${burst[@]}" 2>/dev/null || true
        keys=$((keys + ${#burst[@]}))
        ;;
      pause) pause_ms "$args" ;;
    esac
  done <"$plan_file"
  local seconds=$((SECONDS - start))
  xdotool keyup space 2>/dev/null || true

  local code=0
  if [ -z "$failure" ]; then
    echo "$((SECONDS - start)) $(rss_kb "$game_pid")" >>"$dir/rss.log"
    # The normal close, as the window manager's close box or a logout does.
    kill -TERM "$game_pid"
    for _ in $(seq 300); do
      kill -0 "$game_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$game_pid" 2>/dev/null; then
      failure="it did not close within 30 s"
      kill -KILL "$game_pid" 2>/dev/null || true
    fi
    wait "$game_pid" || code=$?
    if [ -z "$failure" ] && [ "$code" -ne 0 ]; then failure="it closed with code $code"; fi
    if [ -z "$failure" ] && sanitizer_report "$dir/stderr.log"; then
      failure="a sanitizer report at the close"
    fi
  else
    kill -KILL "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
  fi
  game_pid=""

  # Resident memory: the first samples after the first half minute against
  # the last ones, each the median of three.
  local rss_line
  rss_line=$(awk -v slack="$rss_slack_kb" '
    { t[NR] = $1; r[NR] = $2 }
    function med(a, b, c) { return a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b)) }
    END {
      s = 1
      while (s < NR && t[s] < 30) s++
      if (NR - s < 5) s = 1
      if (NR < 6) { printf "RSS %d KB (too few samples to judge)", r[NR]; exit 0 }
      first = med(r[s], r[s + 1], r[s + 2]); last = med(r[NR - 2], r[NR - 1], r[NR])
      printf "RSS start %d KB, end %d KB, growth %d KB", first, last, last - first
      if (last - first > slack) exit 1
    }' "$dir/rss.log") || {
    if [ "$check_rss" = yes ] && [ -z "$failure" ]; then
      failure="resident memory grew more than $rss_slack_kb KB"
    fi
  }

  local best summary
  best=$(head -c 20 "$dir/saitoku.dat" | tr -d '\n')
  summary="$seconds s, $keys keys, $hang_checks hang checks, $rss_line, saitoku.dat $best"
  if [ -n "$failure" ]; then
    echo "soak $name: FAILED: $failure ($summary); stderr: $dir/stderr.log" >&2
    grep -E -A12 "ERROR: |runtime error:" "$dir/stderr.log" | head -40 >&2 || true
    return 1
  fi
  echo "soak $name: ok ($summary)"
}

failed=0
play sanitizers "$out/asan/run/quarnel" "$out/plan-sanitizers" no || failed=1
play release "$out/release/run/quarnel" "$out/plan-release" yes || failed=1
echo "keys: $(sha256sum <"$sent" | cut -d' ' -f1)"
exit "$failed"
