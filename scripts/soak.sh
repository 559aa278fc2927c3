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
# Builds in build-soak/asan and build-soak/release; logs, RSS samples and
# the games' working directories in build-soak/run-*. SOAK_SEED=N repeats a
# run's keys.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-2}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
  echo "usage: bash scripts/soak.sh [minutes]" >&2
  exit 2
fi
root=$PWD
out=$root/build-soak
jobs=$(nproc)
seed=${SOAK_SEED:-$((RANDOM * 32768 + RANDOM))}
RANDOM=$seed
phase_seconds=$((minutes * 60 / 2))
# Growth of the Release build's RSS from the first samples to the last that
# counts as a leak: a few MB, well above malloc's own ups and downs.
rss_slack_kb=${SOAK_RSS_SLACK_KB:-4096}

for tool in Xvfb xdotool xwd md5sum; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing" >&2; exit 1; }
done

echo "soak: building (sanitizers, Release)"
cmake -S . -B "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON -DQUARNEL_TESTS=OFF \
  -DQUARNEL_BENCHMARKS=OFF >/dev/null
cmake --build "$out/asan" -j "$jobs" --target quarnel >/dev/null
cmake -S . -B "$out/release" -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF \
  -DQUARNEL_BENCHMARKS=OFF >/dev/null
cmake --build "$out/release" -j "$jobs" --target quarnel >/dev/null

xvfb_pid=""
game_pid=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  if [ -n "$game_pid" ]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A private X server on a free display number, which it reports itself.
mkdir -p "$out"
rm -f "$out/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$out/display" ] && break
  sleep 0.1
done
[ -s "$out/display" ] || { echo "soak: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -1 "$out/display")"
export DISPLAY
export SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
echo "soak: $minutes min on display $DISPLAY, seed $seed"

rand() { echo $((RANDOM % $1)); }  # 0 .. N-1
pause_ms() { sleep "$(printf '0.%03d' "$1")"; }

shot() { xwd -id "$1" -silent 2>/dev/null | md5sum | cut -d' ' -f1; }

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

sanitizer_report() {
  grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Undefined|Leak)" "$1"
}

other_keys=(a z 1 Escape Tab BackSpace Left Up F1 shift+space ctrl+Return alt+a Return)

# One phase: plays for $3 seconds; writes its verdict to stdout; returns 1
# on a failure.
play() {
  local name=$1 binary=$2 seconds=$3 check_rss=$4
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

  local win=""
  for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --name '^Quarnel$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$win" ]; then
    echo "soak $name: FAILED: no game window; stderr:" >&2
    cat "$dir/stderr.log" >&2
    return 1
  fi
  xdotool windowfocus --sync "$win" 2>/dev/null || true

  local start=$SECONDS next_rss=$SECONDS next_hang=$((SECONDS + 20)) keys=0 hang_checks=0
  local failure=""
  while [ $((SECONDS - start)) -lt "$seconds" ]; do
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
    if [ "$SECONDS" -ge "$next_hang" ]; then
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
      next_hang=$((SECONDS + 30 + $(rand 30)))
      continue
    fi
    local roll
    roll=$(rand 100)
    if [ "$roll" -lt 40 ]; then
      xdotool keydown space 2>/dev/null || true
      pause_ms $((100 + $(rand 900)))
      [ "$(rand 3)" -eq 0 ] && sleep 1
      xdotool keyup space 2>/dev/null || true
      keys=$((keys + 1))
    elif [ "$roll" -lt 44 ]; then
      xdotool key Return 2>/dev/null || true
      keys=$((keys + 1))
    elif [ "$roll" -lt 64 ]; then
      xdotool key "${other_keys[$(rand ${#other_keys[@]})]}" 2>/dev/null || true
      keys=$((keys + 1))
    elif [ "$roll" -lt 74 ]; then
      local burst=() n
      n=$((5 + $(rand 25)))
      for _ in $(seq "$n"); do
        case $(rand 4) in
          0 | 1) burst+=(space) ;;
          2) burst+=("${other_keys[$(rand ${#other_keys[@]})]}") ;;
          3) burst+=(Return) ;;
        esac
      done
      xdotool key --delay 5 "${burst[@]}" 2>/dev/null || true
      keys=$((keys + n))
    else
      pause_ms $((200 + $(rand 800)))
    fi
  done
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
play sanitizers "$out/asan/run/quarnel" "$phase_seconds" no || failed=1
play release "$out/release/run/quarnel" "$phase_seconds" yes || failed=1
exit "$failed"
