#!/usr/bin/env bash
# Measures the game's sound output alone, against a private PulseAudio server
# with a null sink: the CPU it costs (the player and the server, as shares of
# one core) while cues play at the game's pace, and how late a cue starts at
# the sink, and how large the step at a cut-off is. Then it lists the cues'
# levels and spectra. Asserts nothing.
#
#   scripts/measure-sound.sh [SECONDS]     # per run, default 20
#
# BUILD_DIR (default build) is where it builds and finds the tools and cues.
# Needs pulseaudio and pulseaudio-utils. Patterns: idle = a strike about once
# a second; space = Space held, a knead every 55 ms tick with a strike and a
# miss about once a second.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${BUILD_DIR:-build}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds per run]" >&2
  exit 2
fi

if [ ! -x "$build/tools/sound_drive" ] || [ ! -x "$build/tools/cue_report" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target sound_drive cue_report quarnel_assets >/dev/null
drive=$build/tools/sound_drive
cues=$build/run

source scripts/lib/pulse.sh
scratch=$(mktemp -d)
trap 'pulse_stop; rm -rf "$scratch"' EXIT
pulse_start "$scratch"

echo "CPU, % of one core (player + sound server), ${seconds} s per run"
declare -A base
for pattern in idle space; do
  for backend in none sdl pulse; do
    read -r _ client _ _ server _ < <("$drive" "$cues" "$backend" "$pattern" "$seconds" --watch "$PULSE_PID")
    if [ "$backend" = none ]; then base[$pattern]=$(awk "BEGIN { print $client + $server }"); fi
    extra=$(awk "BEGIN { print $client + $server - ${base[$pattern]} }")
    case $backend in
      none) name="no sound object" ;;
      sdl) name="SDL audio queue" ;;
      pulse) name="PulseAudio stream" ;;
    esac
    printf '  %-5s %-18s player %5.2f  server %5.2f  over none %+5.2f\n' \
      "$pattern" "$name" "$client" "$server" "$extra"
  done
done

echo "Start delay, play call to the first samples at the null sink's monitor"
echo "(the monitor's clock is pinned by its earliest deliveries: read to +-2 ms)"
for backend in sdl pulse; do
  echo "  $backend:"
  "$drive" "$cues" "$backend" delay 40 | sed 's/^/    /'
done

echo "Clicks: the miss cut off by a knead 20 times, largest step between two samples"
echo "(a click stands out above the 99.99th percentile, which the cues' own steepest steps set)"
for backend in sdl pulse; do
  printf '  %-5s ' "$backend"
  "$drive" "$cues" "$backend" cuts 20
done

echo "Cues"
"$build/tools/cue_report" "$cues"/pi.wav "$cues"/petan.wav "$cues"/kone.wav "$cues"/shippai.wav |
  sed 's/^/  /'
