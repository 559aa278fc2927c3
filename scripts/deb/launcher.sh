# shellcheck shell=bash disable=SC2154  # common.sh and test-deb.sh set the shared names
# Sourced by scripts/test-deb.sh: the launcher's own rules, run as a player
# ($runas) with $launcher: launcher_checks OWNER PICTURE_DIR.

# ---------------------------------------------------------------------------
# The launcher's own rules, run as a player ($runas) with $launcher.

runas=()
launcher=

# Runs the launcher without a display: when it gets as far as the program,
# the program stops at once with its own message.
launch_no_display() {
  local cwd=$1
  shift
  (cd "$cwd" && exec "${runas[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$@" "$launcher") \
    >"$tmp/out" 2>"$tmp/err" </dev/null
}

# The data directory as the launcher leaves it: links to the installed
# pictures and a best score.
data_dir_ok() {
  local dir=$1 score=$2 pics=$3
  for p in $pictures; do
    [ -L "$dir/$p" ] && [ "$(readlink -- "$dir/$p")" = "$pics/$p" ] || return 1
  done
  holds "$dir/saitoku.dat" "$score"$'\n'
}

launcher_checks() {
  local owner=$1 pics=$2
  local base=$tmp/launch
  rm -rf "$base"
  mkdir -p "$base"
  chmod 0755 "$base"

  # Odd characters in HOME: spaces, quotes, a leading dash, a newline,
  # shell syntax, a glob, backslashes.
  # shellcheck disable=SC2016 # the text itself, never expanded
  local names=(
    'two  spaces'
    "it's \"quoted\""
    '-n leading dash'
    $'new\nline'
    '$(touch pwned) `touch pwned` ;touch pwned'
    '* [a-z] ?'
    'back\slash\n'
  )
  local i=0 name
  for name in "${names[@]}"; do
    i=$((i + 1))
    local home=$base/$i/$name
    mkdir -p -- "$home"
    chown -R "$owner" "$base/$i"
    local code=0
    launch_no_display "$base/$i" "HOME=$home" || code=$?
    local shown=${name//$'\n'/\\n}
    check "HOME \"$shown\": the launcher sets up its directory and runs the program" \
      data_dir_ok "$home/.local/share/quarnel" 0 "$pics"
    check "HOME \"$shown\": the program's own exit code and message come through" \
      test "$code" = 1 -a -n "$(grep 'quarnel: cannot open the display' "$tmp/err")"
  done
  # A relative HOME starting with a dash, from its parent.
  mkdir -p "$base/rel/-dash"
  chown -R "$owner" "$base/rel"
  launch_no_display "$base/rel" "HOME=-dash" || true
  check "a relative HOME with a leading dash works" data_dir_ok "$base/rel/-dash/.local/share/quarnel" 0 "$pics"
  check "nothing was made from pieces of HOME (no splitting, no command run)" test -z "$(find "$base" -name pwned)"

  # XDG_DATA_HOME wins over HOME; a relative one is ignored.
  mkdir -p "$base/xdg/home" "$base/xdg/data 'x'"
  chown -R "$owner" "$base/xdg"
  launch_no_display "$base/xdg" "HOME=$base/xdg/home" "XDG_DATA_HOME=$base/xdg/data 'x'" || true
  check "XDG_DATA_HOME is used when set" data_dir_ok "$base/xdg/data 'x'/quarnel" 0 "$pics"
  launch_no_display "$base/xdg" "HOME=$base/xdg/home" "XDG_DATA_HOME=relative" || true
  check "a relative XDG_DATA_HOME is ignored" data_dir_ok "$base/xdg/home/.local/share/quarnel" 0 "$pics"

  # A best score is never touched; a stale link is replaced.
  local dir=$base/xdg/home/.local/share/quarnel
  printf '1234\n' >"$dir/saitoku.dat"
  ln -sfn /nonexistent/back.jpg "$dir/back.jpg"
  chown -h "$owner" "$dir/saitoku.dat" "$dir/back.jpg"
  launch_no_display "$base/xdg" "HOME=$base/xdg/home" || true
  check "an existing best score is kept and a stale link replaced" data_dir_ok "$dir" 1234 "$pics"

  # Failures: a message starting "quarnel: ", exit code 1, no program run.
  failure() {
    local what=$1 pattern=$2 code=0
    shift 2
    launch_no_display "$base" "$@" || code=$?
    check "$what: exit code 1" test "$code" = 1
    check "$what: says so on stderr" grep -q "^quarnel: $pattern" "$tmp/err"
    check "$what: the program was not started" test -z "$(grep 'cannot open the display' "$tmp/err")"
  }
  failure "HOME unset" "HOME is not set"
  failure "HOME empty" "HOME is not set" "HOME="
  mkdir -p "$base/readonly-home"
  chmod 0555 "$base/readonly-home"
  failure "an unwritable home" "cannot create the data directory .*: Permission denied" \
    "HOME=$base/readonly-home"
  mkdir -p "$base/locked/.local/share/quarnel"
  chown -R "$owner" "$base/locked"
  chmod 0555 "$base/locked/.local/share/quarnel"
  failure "an unwritable data directory" "cannot write to the data directory" "HOME=$base/locked"
  mkdir -p "$base/file/.local/share"
  : >"$base/file/.local/share/quarnel"
  chown -R "$owner" "$base/file"
  failure "a file where the data directory goes" "cannot create the data directory" "HOME=$base/file"
}
