# shellcheck shell=bash
# A private PipeWire (pipewire, wireplumber and pipewire-pulse, on a session
# bus of its own from dbus-run-session) with one null sink, so sound can be
# played and recorded through PipeWire's Pulse server without a sound card
# and without touching the user's own servers, devices or home directory.
#
# Sourced by the measuring scripts:
#   source scripts/lib/pipewire.sh
#   pipewire_start DIR     # DIR: an empty scratch directory of the caller's
#   ... clients see PULSE_SERVER, PULSE_COOKIE, SDL_AUDIODRIVER ...
#   pipewire_stop
# After pipewire_start: PIPEWIRE_PIDS holds the three servers' process ids,
# PIPEWIRE_PULSE_PID the Pulse server's, PULSE_MONITOR the null sink's
# monitor source. pipewire_stop ends only these servers.
#
# Run by the tests, in the foreground until one of the servers ends or it
# is sent SIGTERM; DIR/pids names the servers once DIR/ready exists:
#   dbus-run-session -- bash scripts/lib/pipewire.sh serve DIR

# A child that has ended but is not yet waited for still answers kill -0.
pipewire_alive() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ]
}

pipewire_serve() {
  local dir=$1 p
  for p in pipewire wireplumber pipewire-pulse pactl; do
    if ! command -v "$p" >/dev/null; then
      echo "pipewire.sh: $p is missing (Debian: pipewire pipewire-pulse wireplumber pulseaudio-utils)" >&2
      return 1
    fi
  done
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    echo "pipewire.sh: serve runs under dbus-run-session" >&2
    return 1
  fi
  local conf=$dir/home/.config
  mkdir -p "$dir/runtime" "$conf/pipewire/pipewire.conf.d" "$conf/wireplumber/main.lua.d" \
    "$conf/wireplumber/bluetooth.lua.d" "$dir/home/.local/state" || return 1
  chmod 700 "$dir/runtime"
  cat >"$conf/pipewire/pipewire.conf.d/90-null-sink.conf" <<'EOF'
context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = "null"
      node.description = "Null sink"
      media.class = Audio/Sink
      audio.position = [ FL FR ]
      object.linger = true
    }
  }
]
EOF
  # The real devices belong to the user's own session, which this bus cannot
  # see: leave them alone.
  cat >"$conf/wireplumber/main.lua.d/60-no-devices.lua" <<'EOF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
EOF
  echo 'bluez_monitor.enabled = false' >"$conf/wireplumber/bluetooth.lua.d/60-no-devices.lua"

  export HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime XDG_CONFIG_HOME=$conf
  export XDG_STATE_HOME=$dir/home/.local/state PULSE_RUNTIME_PATH=$dir/runtime/pulse
  export PULSE_SERVER=unix:$dir/runtime/pulse/native PULSE_COOKIE=$dir/cookie
  unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
  local pdeath=()
  command -v setpriv >/dev/null && pdeath=(setpriv --pdeathsig KILL)
  local pids=() _
  "${pdeath[@]}" pipewire >"$dir/pipewire.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -S "$dir/runtime/pipewire-0" ] && break
    sleep 0.05
  done
  "${pdeath[@]}" wireplumber >"$dir/wireplumber.log" 2>&1 &
  pids+=($!)
  "${pdeath[@]}" pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
  pids+=($!)
  trap 'kill "${pids[@]}" 2>/dev/null; wait; exit 0' TERM INT HUP
  local up=
  for _ in $(seq 200); do
    if pactl list short sinks 2>/dev/null | grep -q '^[0-9]*[[:space:]]null[[:space:]]' &&
      [ "$(pactl get-default-sink 2>/dev/null)" = null ]; then
      up=1
      break
    fi
    for p in "${pids[@]}"; do pipewire_alive "$p" || break 2; done
    sleep 0.05
  done
  if [ -z "$up" ]; then
    echo "pipewire.sh: the private PipeWire did not come up; its logs:" >&2
    tail -n 20 "$dir"/pipewire.log "$dir"/wireplumber.log "$dir"/pipewire-pulse.log >&2
    kill "${pids[@]}" 2>/dev/null
    wait
    return 1
  fi
  echo $$ >"$dir/serve.pid"
  printf '%s\n' "${pids[@]}" >"$dir/pids.tmp" && mv "$dir/pids.tmp" "$dir/pids"
  : >"$dir/ready"
  # One server gone takes the others with it: the caller starts them anew.
  wait -n "${pids[@]}"
  kill "${pids[@]}" 2>/dev/null
  wait
  rm -f "$dir/ready" "$dir/serve.pid"
  return 0
}

pipewire_start() {
  local dir=$1 self=${BASH_SOURCE[0]}
  if ! command -v dbus-run-session >/dev/null; then
    echo "pipewire.sh: dbus-run-session is missing (Debian: dbus-daemon)" >&2
    return 1
  fi
  mkdir -p "$dir" || return 1
  rm -f "$dir/ready" "$dir/pids" "$dir/serve.pid"
  local pdeath=()
  command -v setpriv >/dev/null && pdeath=(setpriv --pdeathsig TERM)
  # Each link dies with the one before it, so a killed script leaves no
  # server behind.
  "${pdeath[@]}" dbus-run-session -- "${pdeath[@]}" bash "$self" serve "$dir" 2>"$dir/serve.log" &
  PIPEWIRE_SESSION_PID=$!
  PIPEWIRE_DIR=$dir
  local _
  for _ in $(seq 200); do
    [ -e "$dir/ready" ] && break
    kill -0 "$PIPEWIRE_SESSION_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -e "$dir/ready" ]; then
    echo "pipewire.sh: the private PipeWire did not start:" >&2
    cat "$dir/serve.log" >&2
    pipewire_stop
    return 1
  fi
  mapfile -t PIPEWIRE_PIDS <"$dir/pids"
  # shellcheck disable=SC2034  # for the callers
  PIPEWIRE_PULSE_PID=${PIPEWIRE_PIDS[2]}
  export PULSE_SERVER="unix:$dir/runtime/pulse/native"
  export PULSE_COOKIE="$dir/cookie"
  PIPEWIRE_SAVED_SDL_AUDIODRIVER=${SDL_AUDIODRIVER-unset}
  export SDL_AUDIODRIVER=pulseaudio
  # shellcheck disable=SC2034  # for the callers
  PULSE_MONITOR=null.monitor
  return 0
}

# Safe under set -e, and when called twice.
pipewire_stop() {
  if [ -n "${PIPEWIRE_SESSION_PID:-}" ]; then
    # The servers' end ends dbus-run-session, which then ends its bus.
    if [ -s "$PIPEWIRE_DIR/serve.pid" ]; then
      kill "$(cat "$PIPEWIRE_DIR/serve.pid")" 2>/dev/null || true
    else
      kill "$PIPEWIRE_SESSION_PID" 2>/dev/null || true
    fi
    wait "$PIPEWIRE_SESSION_PID" 2>/dev/null || true
    PIPEWIRE_SESSION_PID=
    PIPEWIRE_PIDS=()
  fi
  unset PULSE_SERVER PULSE_COOKIE
  if [ -n "${PIPEWIRE_SAVED_SDL_AUDIODRIVER+x}" ]; then
    case $PIPEWIRE_SAVED_SDL_AUDIODRIVER in
      unset) unset SDL_AUDIODRIVER ;;
      *) export SDL_AUDIODRIVER=$PIPEWIRE_SAVED_SDL_AUDIODRIVER ;;
    esac
    unset PIPEWIRE_SAVED_SDL_AUDIODRIVER
  fi
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case ${1:-} in
    serve)
      [ -n "${2:-}" ] || { echo "usage: pipewire.sh serve DIR" >&2; exit 2; }
      pipewire_serve "$2"
      exit
      ;;
    *) echo "usage: pipewire.sh serve DIR (or source it)" >&2; exit 2 ;;
  esac
fi
