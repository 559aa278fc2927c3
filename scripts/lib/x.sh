# shellcheck shell=bash
# Sourced by the scripts and tests that run the game on a screen: a private
# Xvfb, a throwaway player, the wait for a window, and one cleanup on exit.
#
#   source scripts/lib/x.sh
#   x_trap                          # EXIT/INT/TERM run x_cleanup (call once)
#   x_at_exit CMD [ARG...]          # more cleanup, run first, newest first
#   x_start DIR [--size WxH] [--depth D] [--wm openbox] [--xft-dpi N]
#   x_player DIR                    # a throwaway player in DIR
#   x_wait_window PATTERN [--pid PID] [--timeout S] [--framed]
#   x_tool CMD [ARG...]             # an X tool that cannot hang the caller
#   x_kill_at_exit PID              # at the cleanup, end PID if still our child
#   x_no_repeat                     # keys held do not repeat (xset r off)
#   x_stop                          # ends the window manager and the server
#
# x_start: DIR is an empty scratch directory of the caller's (logs go there).
#   The server picks a free display itself (-displayfd), listens on no TCP
#   port, and dies with the script even when that is killed outright. The
#   default screen is 800x600x24. --wm openbox starts openbox and waits until
#   it manages the screen. --xft-dpi N tells the server N dots per inch and
#   sets the Xft.dpi resource, as a desktop scaled to N/96 does. Afterwards:
#   DISPLAY is exported, X_PID is the server's process id, X_WM_PID the
#   window manager's (or empty). Call it in the script itself, never inside
#   $(...) or a pipeline: the server is the calling shell's child.
# x_player: makes DIR/home and the XDG directories inside it and exports
#   HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and
#   XDG_RUNTIME_DIR (mode 0700), so nothing lands in the real home.
#   X_PLAYER_HOME is DIR/home.
# x_wait_window: waits (default 30 s) for a visible window whose name matches
#   the extended regular expression PATTERN (as xdotool --name reads it,
#   e.g. '^Quarnel$'); sets X_WINDOW to its id and returns 0, or returns 1
#   on the timeout or as soon as process PID has ended. --framed also waits
#   until a window manager has put a frame around it (_NET_FRAME_EXTENTS).
# x_tool: runs CMD with a 20 s timeout and no stdin.
# x_cleanup: the x_at_exit commands, then x_stop; safe under set -e and when
#   run twice. Every function returns non-zero on failure with a message on
#   stderr prefixed "x.sh: ".

# shellcheck disable=SC2034  # read by the callers
X_PID='' X_WM_PID='' X_WINDOW='' X_PLAYER_HOME=''
x_exit_cmds=()

x_fail() {
  echo "x.sh: $*" >&2
  return 1
}

x_at_exit() {
  local quoted
  printf -v quoted '%q ' "$@"
  x_exit_cmds+=("$quoted")
}

x_cleanup() {
  local i
  for ((i = ${#x_exit_cmds[@]} - 1; i >= 0; i--)); do
    eval "${x_exit_cmds[$i]}" || true
  done
  x_exit_cmds=()
  x_stop
  return 0
}

x_trap() {
  trap x_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Children die with the script even when it is killed with SIGKILL.
x_pdeath=()
if setpriv --help 2>/dev/null | grep -q pdeathsig; then x_pdeath=(setpriv --pdeathsig KILL --); fi

x_tool() { timeout 20 "$@" </dev/null; }

# x_kill_at_exit PID: at the cleanup, SIGTERM to PID only if it is still a
# child of the shell that asked. A process that ended long before gives its
# number back, and on a busy machine the number soon belongs to another
# process, another test's X server say, which a plain kill would end.
x_kill_at_exit() {
  x_at_exit x_kill_child "$1" "$BASHPID"
}
x_kill_child() {
  local pid=$1 parent=$2 stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 0
  # The parent is the fourth field, after the name in parentheses.
  stat=${stat##*) }
  read -r _ ppid _ <<<"$stat"
  [ "$ppid" = "$parent" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
}

# What xset r off does, through Xlib itself (xset is not installed).
x_no_repeat() {
  x_tool python3 -c 'import ctypes
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
assert d, "no display"
x.XAutoRepeatOff(ctypes.c_void_p(d))
x.XCloseDisplay(ctypes.c_void_p(d))' || x_fail "the keys' auto-repeat could not be turned off"
}

x_start() {
  local dir=${1-} size=800x600 depth=24 wm='' dpi=''
  [ -n "$dir" ] || x_fail "x_start: no scratch directory" || return 1
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --size) size=${2-} ;;
      --depth) depth=${2-} ;;
      --wm) wm=${2-} ;;
      --xft-dpi) dpi=${2-} ;;
      *) x_fail "x_start: unknown option $1" || return 1 ;;
    esac
    shift 2 || x_fail "x_start: $1 needs a value" || return 1
  done
  [[ $size =~ ^[0-9]+x[0-9]+$ ]] || x_fail "x_start: --size wants WxH, not '$size'" || return 1
  [[ $depth =~ ^[0-9]+$ ]] || x_fail "x_start: --depth wants a number, not '$depth'" || return 1
  [ -z "$dpi" ] || [[ $dpi =~ ^[0-9]+$ ]] || x_fail "x_start: --xft-dpi wants a number, not '$dpi'" ||
    return 1
  case $wm in "" | openbox) ;; *) x_fail "x_start: unknown window manager '$wm'" || return 1 ;; esac
  command -v Xvfb >/dev/null || x_fail "Xvfb is missing (bash scripts/install-deps.sh)" || return 1
  mkdir -p "$dir" || return 1

  local extra=()
  [ -z "$dpi" ] || extra=(-dpi "$dpi")
  : >"$dir/display"
  "${x_pdeath[@]}" Xvfb -displayfd 3 -screen 0 "${size}x$depth" "${extra[@]}" -nolisten tcp -noreset \
    3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  X_PID=$!
  local i number=
  # Xvfb writes the number and a newline once it accepts clients.
  for i in $(seq 200); do
    if grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null; then
      number=$(head -n 1 "$dir/display")
      break
    fi
    kill -0 "$X_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$number" ]; then
    sed 's/^/  /' "$dir/xvfb.log" >&2
    x_stop
    x_fail "Xvfb did not start (its log above)"
    return 1
  fi
  export DISPLAY=:$number

  if [ -n "$dpi" ]; then
    command -v xprop >/dev/null || x_fail "xprop is missing (x11-utils)" || return 1
    # What xrdb -merge would leave: the resource in the root's RESOURCE_MANAGER.
    x_tool xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi
" || x_fail "could not set Xft.dpi" || return 1
  fi

  if [ "$wm" = openbox ]; then
    command -v openbox >/dev/null || x_fail "openbox is missing (bash scripts/install-deps.sh)" || return 1
    # Its own config and cache, not the user's.
    mkdir -p "$dir/openbox-home"
    HOME=$dir/openbox-home XDG_CONFIG_HOME=$dir/openbox-home/.config \
      XDG_CACHE_HOME=$dir/openbox-home/.cache "${x_pdeath[@]}" openbox >"$dir/openbox.log" 2>&1 &
    X_WM_PID=$!
    local managed=0
    for i in $(seq 200); do
      if x_tool xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        managed=1
        break
      fi
      kill -0 "$X_WM_PID" 2>/dev/null || break
      sleep 0.05
    done
    [ "$managed" = 1 ] || {
      sed 's/^/  /' "$dir/openbox.log" >&2
      x_fail "openbox did not take the screen (its log above)"
      return 1
    }
  fi
  return 0
}

x_player() {
  local dir=${1-}
  [ -n "$dir" ] || x_fail "x_player: no directory" || return 1
  local home=$dir/home
  mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/.local/state" "$dir/runtime" ||
    return 1
  chmod 0700 "$dir/runtime"
  export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
    XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR=$dir/runtime
  X_PLAYER_HOME=$home
}

x_wait_window() {
  local pattern=${1-} pid='' seconds=30 framed=0
  [ -n "$pattern" ] || x_fail "x_wait_window: no name pattern" || return 1
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --pid) pid=${2-} ;;
      --timeout) seconds=${2-} ;;
      --framed) framed=1 ;;
      *) x_fail "x_wait_window: unknown option $1" || return 1 ;;
    esac
    case $1 in
      --pid | --timeout) shift 2 || x_fail "x_wait_window: $1 needs a value" || return 1 ;;
      *) shift ;;
    esac
  done
  [[ $seconds =~ ^[0-9]+$ ]] || x_fail "x_wait_window: --timeout wants seconds, not '$seconds'" || return 1
  X_WINDOW=
  local i
  for ((i = 0; i < seconds * 10; i++)); do
    X_WINDOW=$(x_tool xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || true
    if [ -n "$X_WINDOW" ]; then
      [ "$framed" = 0 ] && return 0
      x_tool xprop -id "$X_WINDOW" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && return 0
    fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  X_WINDOW=
  return 1
}

x_stop() {
  local p
  for p in "$X_WM_PID" "$X_PID"; do
    [ -n "$p" ] || continue
    kill -TERM "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  X_WM_PID=
  X_PID=
  return 0
}
