# shellcheck shell=bash
# Sourced by the tests that run the game under Wayland: a private headless
# sway with no input devices, its output at a given scale. Uses x.sh's
# cleanup, so source scripts/lib/x.sh first and call x_trap once.
#
#   w_start DIR [--size WxH] [--scale S]   # the compositor; WAYLAND_DISPLAY, SWAYSOCK
#   w_wait_window TITLE [--pid PID] [--timeout S]   # W_RECT: the client area, x,y WxH
#   w_stop
#
# w_start: DIR is an empty scratch directory (the log goes there). The
#   compositor's runtime directory is one of its own under the temporary
#   directory, removed at the cleanup. sway refuses to run as root, so under
#   root it runs as a throwaway user id with no name and no groups; the game
#   and the tools, whoever runs them, reach it by the socket's full path.
#   Afterwards WAYLAND_DISPLAY (a full path), SWAYSOCK and W_PID are
#   exported and DISPLAY is unset, so nothing falls back to an X server.
#   Windows called Quarnel float, at the size they ask for. The seat has a
#   keyboard (an idle virtual one) until the cleanup.
# w_wait_window: waits (default 30 s) for a mapped window with that exact
#   title and sets W_RECT to its client area in the output's logical
#   coordinates, once that stands still; returns 1 on the timeout or once PID has ended.

W_PID=''

w_fail() {
  echo "sway.sh: $*" >&2
  return 1
}

w_start() {
  local dir=${1-} size=1280x800 scale=1
  [ -n "$dir" ] || w_fail "w_start: no scratch directory" || return 1
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --size) size=${2-} ;;
      --scale) scale=${2-} ;;
      *) w_fail "w_start: unknown option $1" || return 1 ;;
    esac
    shift 2 || w_fail "w_start: $1 needs a value" || return 1
  done
  [[ $size =~ ^[0-9]+x[0-9]+$ ]] || w_fail "w_start: --size wants WxH, not '$size'" || return 1
  [[ $scale =~ ^[0-9]+(\.[0-9]+)?$ ]] || w_fail "w_start: --scale wants a number, not '$scale'" ||
    return 1
  command -v sway >/dev/null || w_fail "sway is missing (bash scripts/install-deps.sh)" || return 1
  mkdir -p "$dir" || return 1
  local runtime
  runtime=$(mktemp -d -t quarnel-sway.XXXXXX) || return 1
  x_at_exit rm -rf "$runtime"
  cat >"$runtime/config" <<CONFIG
output HEADLESS-1 resolution $size position 0 0 scale $scale
xwayland disable
for_window [title="^Quarnel\$"] floating enable
CONFIG
  local as=()
  if [ "$(id -u)" = 0 ]; then
    # An id no account has, made for this run only.
    local uid=$((60000 + $$ % 5000))
    chown -R "$uid:$uid" "$runtime"
    as=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --)
  fi
  # shellcheck disable=SC2154  # x_pdeath comes from x.sh
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    "${x_pdeath[@]}" "${as[@]}" sway -c "$runtime/config" >"$dir/sway.log" 2>&1 &
  W_PID=$!
  x_at_exit w_stop
  local i socket=''
  for i in $(seq 200); do
    socket=$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*.sock' -print -quit 2>/dev/null)
    [ -n "$socket" ] && [ -S "$runtime/wayland-1" ] && break
    socket=''
    kill -0 "$W_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$socket" ]; then
    sed 's/^/  /' "$dir/sway.log" >&2
    w_stop
    w_fail "sway did not start (its log above)"
    return 1
  fi
  unset DISPLAY
  export WAYLAND_DISPLAY=$runtime/wayland-1 SWAYSOCK=$socket
  # Ready once it answers.
  local ready=0
  for i in $(seq 100); do
    if x_tool swaymsg -t get_version >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.05
  done
  [ "$ready" = 1 ] || w_fail "sway does not answer" || return 1
  # A keyboard on the seat all the time, as a player's desktop has: the
  # keys come from short-lived virtual keyboards (wtype), and SDL 2.26 can
  # crash in libxkbcommon when the seat's last keyboard goes away.
  if command -v wtype >/dev/null; then
    "${x_pdeath[@]}" wtype -s 3600000 </dev/null >/dev/null 2>&1 &
    x_kill_at_exit "$!"
    sleep 0.2
  fi
  return 0
}

w_wait_window() {
  local title=${1-} pid='' seconds=30
  [ -n "$title" ] || w_fail "w_wait_window: no title" || return 1
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --pid) pid=${2-} ;;
      --timeout) seconds=${2-} ;;
      *) w_fail "w_wait_window: unknown option $1" || return 1 ;;
    esac
    shift 2 || w_fail "w_wait_window: $1 needs a value" || return 1
  done
  W_RECT=
  local i last=''
  for ((i = 0; i < seconds * 10; i++)); do
    last=$W_RECT
    W_RECT=$(x_tool swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(n):
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        r, w = c["rect"], c["window_rect"]
        if c.get("name") == sys.argv[1] and c.get("visible") and w["width"] > 0:
            print("%d,%d %dx%d" % (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"]))
            return True
        if walk(c):
            return True
    return False
walk(json.load(sys.stdin))' "$title") || true
    # The first frame a window gets comes before its title bar.
    [ -n "$W_RECT" ] && [ "$W_RECT" = "$last" ] && return 0
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  W_RECT=
  return 1
}

w_stop() {
  [ -n "$W_PID" ] || return 0
  kill -TERM "$W_PID" 2>/dev/null || true
  wait "$W_PID" 2>/dev/null || true
  W_PID=
  return 0
}
