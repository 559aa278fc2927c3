#!/usr/bin/env bash
# Measures the game's sound output alone, against a private PulseAudio server
# with a null sink: the CPU it costs (the player and the server, as shares of
# one core) while cues play at the game's pace, and how late a cue starts at
# the sink, and how large the step at a cut-off is. Then what the servers
# cost on the end screen, once the closing count has sounded: PulseAudio and
# PipeWire's Pulse server (pipewire, wireplumber and pipewire-pulse), each
# without a client and with the game's output, and the game with no server.
# Then it lists the cues' levels and spectra. Asserts nothing.
#
#   scripts/measure-sound.sh [SECONDS]       # per run, default 20
#   scripts/measure-sound.sh SECONDS end     # the end screen only
#
# BUILD_DIR (default build) is where it builds and finds the tools and cues.
# Needs pulseaudio, pulseaudio-utils, pipewire, pipewire-pulse, wireplumber
# and dbus-daemon (scripts/install-deps.sh installs them). Patterns: idle = a strike about once
# a second; space = Space held, a knead every 55 ms tick with a strike and a
# miss about once a second.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
only=${2:-all}
build=${BUILD_DIR:-build}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || [ $# -gt 2 ] ||
  { [ "$only" != all ] && [ "$only" != end ]; }; then
  echo "usage: $0 [seconds per run [end]]" >&2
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

if [ "$only" = all ]; then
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

fi

echo "End screen: CPU, % of one core, ${seconds} s from 5 s after the closing count's last beep"
echo "  (server: the sum of its processes; the game: auto, the output the game picks)"
end_screen() {  # NAME PID...
  local name=$1 client server
  shift
  local watch=()
  for p in "$@"; do watch+=(--watch "$p"); done
  read -r _ client _ _ server _ < <("$drive" "$cues" none end "$seconds" "${watch[@]}")
  printf '  %-22s no client  server %5.2f\n' "$name" "$server"
  read -r _ client _ _ server _ < <("$drive" "$cues" auto end "$seconds" "${watch[@]}")
  printf '  %-22s the game   server %5.2f  game %5.2f\n' "$name" "$server" "$client"
}
end_screen PulseAudio "$PULSE_PID"
pulse_stop
source scripts/lib/pipewire.sh
trap 'pipewire_stop; rm -rf "$scratch"' EXIT
pipewire_start "$scratch/pipewire"
end_screen "PipeWire (pulse)" "${PIPEWIRE_PIDS[@]}"
pipewire_stop
# No server at all: SDL's output is tried, finds no device, and the game
# seeks a server at each cue.
read -r _ client _ < <(PULSE_SERVER="unix:$scratch/none/native" SDL_AUDIODRIVER=pulseaudio \
  "$drive" "$cues" auto end "$seconds")
printf '  %-22s the game   game %5.2f\n' "no server" "$client"

[ "$only" = all ] || exit 0

echo "Cues"
"$build/tools/cue_report" "$cues"/pi.wav "$cues"/petan.wav "$cues"/kone.wav "$cues"/shippai.wav |
  sed 's/^/  /'
