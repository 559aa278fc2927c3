#!/usr/bin/env bash
# Measures what a connected, idle gamepad costs the Linux game: two games
# side by side in one private Xvfb, one with no pad and one with a pad of
# SDL's own (QUARNEL_MEASURE_VIRTUAL_PAD=1; this machine has no real one),
# each one's CPU while a round plays with no key held and once the round
# is over. Prints a table; asserts nothing; non-zero only when it could
# not measure.
#   bash scripts/measure-pad.sh
# QUARNEL_PAD_BUILD names the build directory (default build-measure-pad);
# JOBS sets the build's jobs. About a minute after the build.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
build=${QUARNEL_PAD_BUILD:-build-measure-pad}
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "measure-pad: JOBS must be a whole number, not '$jobs'" >&2; exit 2; }

bash scripts/install-deps.sh linux >/dev/null
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target quarnel quarnel_assets >/dev/null
program=$PWD/$build/run/quarnel

# shellcheck source=scripts/lib/x.sh
source scripts/lib/x.sh
work=$(mktemp -d)
x_trap
x_at_exit rm -rf "$work"
x_start "$work/x" || { echo "measure-pad: no private X server" >&2; exit 1; }
x_player "$work/player"

# The CPU time of every thread of PID so far, in nanoseconds.
cpu_ns() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ < "$t" || true
    total=$((total + ns))
  done
  echo "$total"
}

declare -A pid
for kind in none pad; do
  mkdir "$work/$kind"
  cp "$build"/run/neko1.jpg "$build"/run/neko2.jpg "$build"/run/back.jpg "$work/$kind/"
  echo 0 > "$work/$kind/saitoku.dat"
  if [ "$kind" = pad ]; then virtual=1; else virtual=0; fi
  (cd "$work/$kind" && SDL_AUDIODRIVER=dummy QUARNEL_MEASURE_VIRTUAL_PAD=$virtual \
     exec "$program" 2> "$work/$kind.stderr") &
  pid[$kind]=$!
  x_kill_at_exit "${pid[$kind]}"
done

# The share of one core each game took from now for $1 seconds.
window() {
  local seconds=$1 kind start end
  declare -A before
  for kind in none pad; do before[$kind]=$(cpu_ns "${pid[$kind]}"); done
  start=$(date +%s%N)
  sleep "$seconds"
  end=$(date +%s%N)
  for kind in none pad; do
    awk -v used="$(( $(cpu_ns "${pid[$kind]}") - before[$kind] ))" -v wall="$((end - start))" \
      'BEGIN { printf " %9.2f", used * 100 / wall }'
  done
}

sleep 5  # start-up and the first frames
printf '%-32s %9s %9s   (%% of one core)\n' "state" "no pad" "idle pad"
printf '%-32s' "a round, no key held (15 s)"
window 15
echo
sleep 16  # the round's end and its closing count
printf '%-32s' "the round over (15 s)"
window 15
echo
for kind in none pad; do
  if ! kill -0 "${pid[$kind]}" 2>/dev/null; then
    echo "measure-pad: the game ($kind) ended early: $(cat "$work/$kind.stderr")" >&2
    exit 1
  fi
done
