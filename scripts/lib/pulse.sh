# shellcheck shell=bash
# Sourced by the measuring scripts: a private PulseAudio server with one null
# sink, so sound can be played and recorded without a sound card and without
# touching the user's own server or home directory.
#
#   source scripts/lib/pulse.sh
#   pulse_start DIR     # DIR: an empty scratch directory of the caller's
#   ... clients see PULSE_SERVER, PULSE_COOKIE, SDL_AUDIODRIVER ...
#   pulse_stop
#
# After pulse_start: PULSE_PID is the server's process id, PULSE_MONITOR the
# name of the null sink's monitor source. pulse_stop ends only that server.

pulse_start() {
  local dir=$1
  if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
    echo "pulse.sh: pulseaudio or pactl is missing (Debian: pulseaudio, pulseaudio-utils)" >&2
    return 1
  fi
  mkdir -p "$dir/home" "$dir/runtime" || return 1
  # The server's own state (cookie, runtime files) stays in DIR; it dies
  # with the script even when the script is killed outright.
  local pdeath=()
  command -v setpriv >/dev/null && pdeath=(setpriv --pdeathsig KILL)
  HOME="$dir/home" PULSE_RUNTIME_PATH="$dir/runtime" XDG_RUNTIME_DIR="$dir/runtime" \
    XDG_CONFIG_HOME="$dir/home/.config" \
    "${pdeath[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr --log-level=error \
      -L "module-null-sink sink_name=null" \
      -L "module-native-protocol-unix socket=$dir/sock auth-anonymous=1" \
      2>"$dir/pulseaudio.log" &
  PULSE_PID=$!
  export PULSE_SERVER="unix:$dir/sock"
  export PULSE_COOKIE="$dir/cookie"  # clients would otherwise write one into ~
  PULSE_SAVED_SDL_AUDIODRIVER=${SDL_AUDIODRIVER-unset}
  export SDL_AUDIODRIVER=pulseaudio
  # shellcheck disable=SC2034  # for the callers
  PULSE_MONITOR=null.monitor
  local _
  for _ in $(seq 50); do
    if pactl info >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$PULSE_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "pulse.sh: the private pulseaudio did not start; its log:" >&2
  cat "$dir/pulseaudio.log" >&2
  pulse_stop
  return 1
}

# Safe under set -e, and when called twice.
pulse_stop() {
  if [ -n "${PULSE_PID:-}" ]; then
    kill "$PULSE_PID" 2>/dev/null || true
    wait "$PULSE_PID" 2>/dev/null || true
    PULSE_PID=
  fi
  unset PULSE_SERVER PULSE_COOKIE
  if [ -n "${PULSE_SAVED_SDL_AUDIODRIVER+x}" ]; then
    case $PULSE_SAVED_SDL_AUDIODRIVER in
      unset) unset SDL_AUDIODRIVER ;;
      *) export SDL_AUDIODRIVER=$PULSE_SAVED_SDL_AUDIODRIVER ;;
    esac
    unset PULSE_SAVED_SDL_AUDIODRIVER
  fi
  return 0
}
