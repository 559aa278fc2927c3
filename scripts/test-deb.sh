#!/usr/bin/env bash
# Builds the Debian package and checks it the way a player gets it.
#
# As any user: lintian, the menu entry, the AppStream data, the package's
# contents and permissions, the hardening of the program, the icons, the
# manual page and the docs, and that `cmake --install --prefix` gives the same
# tree.
# As root (CI), or through sudo when it needs no password: installs the
# package, plays it as two throwaway players under a private Xvfb, checks the
# launcher's failures, removes the package and checks the players' best
# scores stay. Everything it adds to the machine goes again at the end, also
# when a step fails.
#
#   bash scripts/test-deb.sh                  everything
#   bash scripts/test-deb.sh --installed DEB  only the installed part (root)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

# What lands where, with what mode: the layout Debian's games have.
readonly expected_files="
-rwxr-xr-x usr/games/quarnel
-rwxr-xr-x usr/lib/games/quarnel/quarnel
-rw-r--r-- usr/lib/games/quarnel/pi.wav
-rw-r--r-- usr/lib/games/quarnel/petan.wav
-rw-r--r-- usr/lib/games/quarnel/kone.wav
-rw-r--r-- usr/lib/games/quarnel/shippai.wav
-rw-r--r-- usr/share/games/quarnel/neko1.jpg
-rw-r--r-- usr/share/games/quarnel/neko2.jpg
-rw-r--r-- usr/share/games/quarnel/back.jpg
-rw-r--r-- usr/share/applications/quarnel.desktop
-rw-r--r-- usr/share/icons/hicolor/32x32/apps/quarnel.png
-rw-r--r-- usr/share/icons/hicolor/64x64/apps/quarnel.png
-rw-r--r-- usr/share/icons/hicolor/128x128/apps/quarnel.png
-rw-r--r-- usr/share/icons/hicolor/256x256/apps/quarnel.png
-rw-r--r-- usr/share/metainfo/org.example.quarnel.metainfo.xml
-rw-r--r-- usr/share/man/man6/quarnel.6.gz
-rw-r--r-- usr/share/doc/quarnel/copyright
-rw-r--r-- usr/share/doc/quarnel/changelog.gz
"
readonly pictures="neko1.jpg neko2.jpg back.jpg"
readonly sounds="pi.wav petan.wav kone.wav shippai.wav"

# The moto frame: the background's top-left 553 x 369, then each piece as
# "sheet rectangle (w h x y) at stage position (x y)", in drawing order.
readonly stage_size=553x369
readonly moto_pieces="
140 140 0 0 180 150
140 140 140 0 110 130
230 270 0 200 310 20
"
# The labels shown when a round starts (x y w h); their pixels are not the
# frame's.
readonly shown_labels="
72 336 400 17
72 312 89 25
448 8 57 33
8 8 81 33
80 8 161 33
328 8 121 33
8 40 129 33
136 40 161 33
"
readonly full_round_best="40000"

failures=0
ok() { printf 'ok   %s\n' "$1"; }
bad() {
  printf 'FAIL %s\n' "$1"
  failures=$((failures + 1))
}
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
# Runs a command with its output kept aside, shown when it fails.
logged() {
  "$@" >"$tmp/log" 2>&1 || {
    sed 's/^/     /' "$tmp/log"
    return 1
  }
}
# The exact bytes of a file equal the given text.
holds() { [ -f "$1" ] && [ "$(od -An -c -- "$1")" = "$(printf '%s' "$2" | od -An -c)" ]; }

im_convert=$(command -v convert-im6.q16 || command -v convert)
im_compare=$(command -v compare-im6.q16 || command -v compare)

tmp=$(mktemp -d)
chmod 0755 "$tmp"  # the throwaway players reach their homes through it
results=$repo/build-deb/test-deb
mkdir -p "$results"

# ---------------------------------------------------------------------------
# Checks of the package file and the staged tree.

static_checks() {
  local deb=$1 x=$tmp/extract
  echo "== lintian"
  local lint
  if lint=$(lintian --fail-on error,warning "$deb" 2>&1); then
    ok "lintian finds no error or warning"
  else
    bad "lintian finds no error or warning"
  fi
  [ -z "$lint" ] || printf '%s\n' "$lint" | sed 's/^/     /'

  echo "== control fields"
  field() { dpkg-deb -f "$deb" "$1"; }
  check "Section is games" [ "$(field Section)" = games ]
  check "Maintainer is set" [ -n "$(field Maintainer)" ]
  check "Depends names the Mincho font" grep -q 'fonts-ipafont-mincho' <<<"$(field Depends)"
  check "Depends comes from the linked libraries" grep -q 'libsdl2-2.0-0 (>=' <<<"$(field Depends)"
  check "the description has a synopsis and a long text" \
    test "$(field Description | wc -l)" -ge 3

  echo "== contents"
  local want got
  want=$(
    {
      printf '%s\n' "$expected_files" | sed '/^$/d' | awk '{print $1, "root/root", "./" $2}'
      printf '%s\n' "$expected_files" | sed '/^$/d' | awk '{print $2}' | while read -r f; do
        d=$(dirname "$f")
        while [ "$d" != . ]; do
          echo "drwxr-xr-x root/root ./$d/"
          d=$(dirname "$d")
        done
      done
    } | sort -u
  )
  got=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sed '/ \.\/$/d' | sort)
  if [ "$got" = "$want" ]; then
    ok "the package holds exactly the expected files, modes and owners"
  else
    bad "the package holds exactly the expected files, modes and owners"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/     /' || true
  fi

  rm -rf "$x"
  dpkg-deb -x "$deb" "$x"
  check "desktop-file-validate passes" desktop-file-validate "$x/usr/share/applications/quarnel.desktop"
  local entry=$x/usr/share/applications/quarnel.desktop
  for line in 'Exec=quarnel' 'Icon=quarnel' 'Categories=Game;ActionGame;' 'Name=Quarnel'; do
    check "the menu entry has $line" grep -qxF "$line" "$entry"
  done
  for key in 'Name\[ja\]' 'Comment' 'Comment\[ja\]'; do
    check "the menu entry has ${key//\\/}" grep -q "^$key=." "$entry"
  done
  # No network: the site in the metadata is a placeholder.
  check "appstreamcli validate passes" \
    appstreamcli validate --no-net --pedantic "$x/usr/share/metainfo/org.example.quarnel.metainfo.xml"
  check "appstreamcli validate-tree passes (entry, icon, metadata together)" \
    appstreamcli validate-tree --no-net --pedantic "$x"

  echo "== program"
  local prog=$x/usr/lib/games/quarnel/quarnel
  local desc
  desc=$(file -b "$prog")
  check "the program is a stripped PIE" grep -q 'pie executable.*stripped' <<<"$desc"
  check "no unstripped debug info" test -z "$(readelf -S "$prog" | grep -E '\.debug|\.comment')"
  check "relocations are read-only after start (RELRO)" grep -q GNU_RELRO <<<"$(readelf -lW "$prog")"
  check "symbols are bound at start (BIND_NOW)" grep -q 'BIND_NOW' <<<"$(readelf -dW "$prog")"
  check "the stack protector is in" grep -q '__stack_chk_fail' <<<"$(readelf -sW --dyn-syms "$prog")"
  check "fortified functions are in" grep -qE '__[a-z]+_chk@' <<<"$(readelf -sW --dyn-syms "$prog")"
  check "the launcher is a POSIX sh script" grep -qx '#!/bin/sh' <<<"$(head -n 1 "$x/usr/games/quarnel")"
  check "the launcher names the installed program" \
    grep -qxF "program='/usr/lib/games/quarnel/quarnel'" "$x/usr/games/quarnel"
  if command -v checkbashisms >/dev/null; then
    check "the launcher has no bashisms" checkbashisms "$x/usr/games/quarnel"
  fi
  if command -v shellcheck >/dev/null; then
    check "shellcheck finds nothing in the launcher" shellcheck -s sh "$x/usr/games/quarnel"
  fi
  check "dash parses the launcher" dash -n "$x/usr/games/quarnel"
  for s in $sounds; do
    check "$s is a WAVE file beside the program" grep -q 'WAVE audio' <<<"$(file -b "$x/usr/lib/games/quarnel/$s")"
  done
  for p in $pictures; do
    check "$p is a JPEG in the pictures' directory" grep -q 'JPEG image' <<<"$(file -b "$x/usr/share/games/quarnel/$p")"
  done

  echo "== icons"
  local icons=$x/usr/share/icons/hicolor
  check "the 32x32 icon is the window icon, pixel for pixel" \
    same_image "$icons/32x32/apps/quarnel.png" "$repo/assets/icon/quarnel.xpm"
  for size in 32 64 128 256; do
    check "the ${size}x${size} icon is ${size}x${size} with transparency" \
      test "$("$im_convert" "$icons/${size}x${size}/apps/quarnel.png" -format '%wx%h %A' info:)" = "${size}x${size} True"
  done
  for size in 64 128 256; do
    "$im_convert" "$icons/32x32/apps/quarnel.png" -sample "${size}x${size}" "$tmp/icon$size.png"
    check "the ${size}x${size} icon is the 32x32 one with each pixel a square block" \
      same_image "$icons/${size}x${size}/apps/quarnel.png" "$tmp/icon$size.png"
  done

  echo "== manual page and docs"
  local man=$x/usr/share/man/man6/quarnel.6.gz
  check "the manual page is gzipped without name or time (gzip -9n)" plain_gzip "$man"
  check "the changelog is gzipped without name or time (gzip -9n)" plain_gzip "$x/usr/share/doc/quarnel/changelog.gz"
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null || echo "man failed")
  check "the manual page renders without warnings" test -z "$warnings"
  local text
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$man" 2>/dev/null | col -b)
  for section in 'NAME' 'SYNOPSIS' 'DESCRIPTION' 'FILES' 'EXIT STATUS'; do
    check "the manual page has $section" grep -qx "$section" <<<"$text"
  done
  for word in Space Enter saitoku.dat; do
    check "the manual page tells about $word" grep -q "$word" <<<"$text"
  done
  local version
  version=$(dpkg-deb -f "$deb" Version)
  zcat "$x/usr/share/doc/quarnel/changelog.gz" >"$tmp/changelog"
  check "the changelog parses and its latest entry is $version" \
    test "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version 2>/dev/null)" = "$version"
  check "the metadata's latest release is $version" \
    grep -q "<release version=\"$version\"" "$x/usr/share/metainfo/org.example.quarnel.metainfo.xml"
  local copyright=$x/usr/share/doc/quarnel/copyright
  check "the copyright file is machine-readable (DEP-5)" \
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$(head -n 1 "$copyright")"
  check "the copyright file names the authors and the year" grep -qx 'Copyright: 2026 The Quarnel authors' "$copyright"
  check "the copyright file has the licence of LICENSE" same_licence "$copyright" "$repo/LICENSE"
  check "LICENSE names the authors and the year" grep -qx 'Copyright (c) 2026 The Quarnel authors' "$repo/LICENSE"

  echo "== cmake --install --prefix"
  local prefix="$tmp/prefix with space"
  cmake --install "$repo/build-deb" --prefix "$prefix" >/dev/null
  want=$(printf '%s\n' "$expected_files" | sed '/^$/d' | awk '{print $2}' | sed 's|^usr/||' | sort)
  got=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
  if [ "$got" = "$want" ]; then
    ok "cmake --install --prefix installs the same tree"
  else
    bad "cmake --install --prefix installs the same tree"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/     /' || true
  fi
  check "that launcher names that prefix" \
    grep -qxF "program='$prefix/lib/games/quarnel/quarnel'" "$prefix/games/quarnel"
}

same_image() {
  local n
  n=$("$im_compare" -metric AE "$1" "$2" null: 2>&1) || true
  [ "$n" = 0 ]
}

# gzip's header: no FNAME flag, no time stamp, best compression.
plain_gzip() {
  local h
  h=$(od -An -tu1 -N9 -- "$1" | tr -s ' ' ' ' | sed 's/^ //')
  # shellcheck disable=SC2086 # one argument per byte
  set -- $h
  [ "$1 $2" = "31 139" ] && [ $(($4 & 8)) -eq 0 ] && [ "$5$6$7$8" = 0000 ] && [ "$9" = 2 ]
}

# The licence text of DEP-5's paragraph (one space in, " ." for a blank
# line) against LICENSE's.
same_licence() {
  diff <(sed -n '/^ Permission is hereby/,/^ SOFTWARE\.$/p' "$1" | sed 's/^ //; s/^\.$//') \
    <(sed -n '/^Permission is hereby/,/^SOFTWARE\.$/p' "$2") >/dev/null
}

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

# ---------------------------------------------------------------------------
# The installed package, played.

added_users=()
started=()
installed_by_us=0
xvfb_pid=

cleanup() {
  local pid
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  [ -z "$xvfb_pid" ] || kill -TERM "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ "$installed_by_us" = 1 ] && dpkg-query -W -f='${Status}' quarnel 2>/dev/null | grep -q 'ok installed'; then
    dpkg -r quarnel >/dev/null 2>&1 || true
  fi
  local u
  for u in "${added_users[@]}"; do
    userdel "$u" 2>/dev/null || true
    groupdel "$u" 2>/dev/null || true
  done
  rm -rf "$tmp"
  # Screenshots made through sudo belong to the developer.
  [ -z "${SUDO_UID-}" ] || chown -R "$SUDO_UID:${SUDO_GID-}" "$results" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

add_player() {
  local name=$1
  useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --user-group "$name"
  added_users+=("$name")
}
as_player() {
  local name=$1
  runas=(setpriv "--reuid=$(id -u "$name")" "--regid=$(id -g "$name")" --clear-groups --)
}

# Starts the game through the installed launcher as player $1 with the
# environment in the rest, from a directory that has nothing to do with it.
game_pid=
start_game() {
  local name=$1
  shift
  as_player "$name"
  (cd "$tmp/elsewhere" && exec "${runas[@]}" env -i PATH=/usr/bin:/bin "DISPLAY=$display" \
    SDL_AUDIODRIVER=dummy LANG=C.UTF-8 "$@" /usr/games/quarnel) \
    >"$tmp/game.out" 2>"$tmp/game.err" </dev/null &
  game_pid=$!
  started+=("$game_pid")
}
# No X tool may hold the test up for long.
xtool() { DISPLAY=$display timeout 20 "$@" </dev/null; }
window=
wait_window() {
  window=
  local i
  for i in $(seq 100); do
    window=$(xtool xdotool search --onlyvisible --name '^Quarnel$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && return 0
    kill -0 "$game_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
stop_game() {
  kill -TERM "$game_pid" 2>/dev/null || true
  local code=0
  wait "$game_pid" 2>/dev/null || code=$?
  game_exit=$code
  local left=() pid
  for pid in "${started[@]}"; do [ "$pid" = "$game_pid" ] || left+=("$pid"); done
  started=("${left[@]}")
}
screenshot() {
  xtool xwd -root -silent | "$im_convert" xwd:- "png:$1"
}

# How many pixels of the window's stage differ from picture $2 (both with the
# shown labels painted over) by more than two JPEG decoders might.
label_mask=()
stage_diff() {
  local shot=$1 want=$2 x y info
  info=$(xtool xwininfo -id "$window") || true
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  if [ -z "$x" ] || [ -z "$y" ]; then
    echo -1
    return
  fi
  "$im_convert" "$shot" -crop "$stage_size+$x+$y" +repage "${label_mask[@]}" "$tmp/got.png"
  "$im_convert" "$want" "${label_mask[@]}" "$tmp/want.png"
  local n
  n=$("$im_compare" -metric AE -fuzz 2% "$tmp/got.png" "$tmp/want.png" null: 2>&1) || true
  if [[ $n =~ ^[0-9.e+]+$ ]]; then printf '%.0f\n' "$n"; else echo -1; fi
}

installed_checks() {
  local deb=$1
  if dpkg-query -W -f='${Status}' quarnel 2>/dev/null | grep -q 'ok installed'; then
    echo "quarnel is installed already; remove it first (apt-get remove quarnel) so the test"
    echo "leaves the machine as it found it. Skipping the installed part."
    bad "the installed part ran"
    return
  fi
  echo "== install"
  local p1=qtest1-$$ p2=qtest2-$$
  add_player "$p1"
  add_player "$p2"
  mkdir -p "$tmp/elsewhere"
  installed_by_us=1
  check "apt-get installs the package" logged \
    env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$(realpath "$deb")"
  check "the launcher is /usr/games/quarnel" test -x /usr/games/quarnel
  as_player "$p1"
  check "'quarnel' is found on a player's PATH" \
    test "$(cd / && "${runas[@]}" env -i HOME=/nonexistent sh -lc 'command -v quarnel' 2>/dev/null)" = /usr/games/quarnel

  # A private X server on a free display.
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$tmp/display" \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  local i
  for i in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  display=:$(head -n 1 "$tmp/display")
  while read -r x y w h; do
    [ -n "$x" ] && label_mask+=(-fill magenta -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))")
  done <<<"$shown_labels"

  echo "== first player: a whole round"
  local home1="$tmp/home1/-it's a \"home\""$'\n''two'
  mkdir -p -- "$home1"
  chown -R "$p1:" "$tmp/home1"
  local data1=$home1/.local/share/quarnel
  start_game "$p1" "HOME=$home1"
  if wait_window; then ok "the window \"Quarnel\" opens"; else
    bad "the window \"Quarnel\" opens"
    sed 's/^/     /' "$tmp/game.err"
  fi
  local exe cwd
  exe=$(readlink "/proc/$game_pid/exe" 2>/dev/null || true)
  cwd=$(readlink "/proc/$game_pid/cwd" 2>/dev/null; echo x)
  cwd=${cwd%?x}
  check "the launcher became the program (its exit code is the program's)" \
    test "$exe" = /usr/lib/games/quarnel/quarnel
  check "the program runs in the player's data directory" test "$cwd" = "$data1"
  check "the data directory has the picture links and a best score of 0" \
    data_dir_ok "$data1" 0 /usr/share/games/quarnel
  for s in $sounds; do
    check "the cue $s is beside the program" test -f "$(dirname "$exe")/$s"
  done

  # The stage against the moto frame built here from the installed pictures,
  # each piece as stage = (stage OR mask) AND colour, channel by channel.
  local pics=/usr/share/games/quarnel args=()
  while read -r w h sx sy x y; do
    [ -n "$w" ] || continue
    args+=("(" -clone 0 -crop "${w}x$h+$x+$y" +repage
      "(" "$pics/neko2.jpg" -crop "${w}x$h+$sx+$sy" +repage ")" -evaluate-sequence Or
      "(" "$pics/neko1.jpg" -crop "${w}x$h+$sx+$sy" +repage ")" -evaluate-sequence And ")"
      -geometry "+$x+$y" -compose copy -composite)
  done <<<"$moto_pieces"
  "$im_convert" "$pics/back.jpg" -crop "$stage_size+0+0" +repage "${args[@]}" "$results/moto-expected.png"
  "$im_convert" "$pics/back.jpg" -crop "$stage_size+0+0" +repage "$tmp/background.png"
  # A strike may show another frame for a moment; the best of a few counts.
  local best=-1 n pieces_diff=-1
  for i in 1 2 3 4 5 6; do
    [ -n "$window" ] || break
    screenshot "$tmp/shot.png" || continue
    n=$(stage_diff "$tmp/shot.png" "$results/moto-expected.png")
    [ "$n" -ge 0 ] || continue
    if [ "$best" -lt 0 ] || [ "$n" -lt "$best" ]; then
      best=$n
      cp "$tmp/shot.png" "$results/round-start.png"
    fi
    [ "$best" -gt 0 ] || break
    sleep 0.2
  done
  [ "$best" -lt 0 ] || pieces_diff=$(stage_diff "$results/round-start.png" "$tmp/background.png")
  echo "     stage pixels off the moto frame: $best; off the bare background: $pieces_diff"
  check "the stage outside the labels is the moto frame (each pixel within 2%)" test "$best" = 0
  check "the cats and the mortar are drawn over the background" test "$pieces_diff" -gt 20000

  # No keys: 30 s of round, then the life is counted into points.
  local saved=0
  for i in $(seq 500); do
    holds "$data1/saitoku.dat" "$full_round_best"$'\n' && { saved=1; break; }
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  check "a whole round without keys saves $full_round_best in the player's own file" test "$saved" = 1
  sleep 1
  screenshot "$results/round-end.png" || true
  stop_game
  echo "     the game's exit code after SIGTERM: $game_exit"

  echo "== upgrade"
  check "installing the package again (an upgrade) works" logged dpkg -i "$deb"
  check "the best score survives the upgrade" data_dir_ok "$data1" "$full_round_best" /usr/share/games/quarnel

  echo "== second player"
  local home2=$tmp/home2
  mkdir -p "$home2/.local/share/quarnel"
  ln -s /old/place/neko1.jpg "$home2/.local/share/quarnel/neko1.jpg"
  chown -R "$p2:" "$home2"
  chown -h "$p2:" "$home2/.local/share/quarnel/neko1.jpg"
  start_game "$p2" "HOME=$home2"
  if wait_window; then ok "the second player's window opens"; else
    bad "the second player's window opens"
    sed 's/^/     /' "$tmp/game.err"
  fi
  check "the second player has their own best score of 0 and fresh links" \
    data_dir_ok "$home2/.local/share/quarnel" 0 /usr/share/games/quarnel
  check "the first player's best score is untouched" holds "$data1/saitoku.dat" "$full_round_best"$'\n'
  stop_game

  echo "== the launcher's rules, as a player"
  as_player "$p2"
  launcher=/usr/games/quarnel
  launcher_checks "$p2:" /usr/share/games/quarnel

  echo "== remove"
  check "apt-get removes the package" logged \
    env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q quarnel
  for f in /usr/games/quarnel /usr/lib/games/quarnel /usr/share/games/quarnel \
    /usr/share/applications/quarnel.desktop /usr/share/man/man6/quarnel.6.gz; do
    check "$f is gone" test ! -e "$f"
  done
  check "the first player's best score stays" holds "$data1/saitoku.dat" "$full_round_best"$'\n'
  check "the second player's best score stays" holds "$home2/.local/share/quarnel/saitoku.dat" $'0\n'
  installed_by_us=0
}

# ---------------------------------------------------------------------------

if [ "${1-}" = --installed ]; then
  [ "$(id -u)" -eq 0 ] || { echo "test-deb.sh: --installed needs root" >&2; exit 1; }
  installed_checks "$2"
else
  bash scripts/package-deb.sh | tee "$tmp/package.log" >&2
  deb=$(tail -n 1 "$tmp/package.log")
  echo "== $deb"
  static_checks "$deb"
  if [ "$(id -u)" -eq 0 ]; then
    installed_checks "$deb"
  elif sudo -n true 2>/dev/null; then
    # Only this part as root, so the tree stays the developer's own.
    code=0
    sudo -n bash "$0" --installed "$deb" || code=$?
    [ "$code" = 0 ] || failures=$((failures + 1))
  else
    echo "== not root and no password-less sudo: the installed part is skipped"
    echo "   (run as root, as CI does, to install, play and remove the package)."
    echo "== the launcher's rules, from the cmake --install tree"
    runas=()
    launcher="$tmp/prefix with space/games/quarnel"
    launcher_checks "$(id -un):" "$tmp/prefix with space/share/games/quarnel"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
