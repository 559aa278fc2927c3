# shellcheck shell=bash disable=SC2154  # common.sh and test-deb.sh set the shared names
# Sourced by scripts/test-deb.sh: checks of the package file and of the
# tree it installs, as any user: static_checks DEB.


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
  for line in 'Exec=/usr/games/quarnel' 'Icon=quarnel' 'Categories=Game;ActionGame;' 'Name=Quarnel'; do
    check "the menu entry has $line" grep -qxF "$line" "$entry"
  done
  for key in 'Name\[ja\]' 'Comment' 'Comment\[ja\]'; do
    check "the menu entry has ${key//\\/}" grep -q "^$key=." "$entry"
  done
  # With the network checks: an address in the metadata must resolve.
  check "appstreamcli validate passes" \
    appstreamcli validate --pedantic "$x/usr/share/metainfo/org.example.quarnel.metainfo.xml"
  check "appstreamcli validate-tree passes (entry, icon, metadata together)" \
    appstreamcli validate-tree --pedantic "$x"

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
  check "the scalable icon and every size show the window icon's face" \
    bash "$repo/assets/icon/check_icons.sh" "$icons" 32x32 64x64 128x128 256x256 scalable
  for size in 64 128 256; do
    rsvg-convert -w "$size" -h "$size" -o "$tmp/icon$size.png" "$icons/scalable/apps/quarnel.svg"
    check "the ${size}x${size} icon is the scalable one rendered at that size" \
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
  # The Japanese page, read in a Japanese locale of the check's own.
  local man_ja=$x/usr/share/man/ja/man6/quarnel.6.gz
  check "the Japanese manual page is gzipped without name or time (gzip -9n)" plain_gzip "$man_ja"
  check "the Japanese manual page renders without warnings in ja_JP.UTF-8" \
    bash "$repo/tests/desktop/manual_ja.sh" man "$man_ja"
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
  check "that menu entry names that launcher, quoted" \
    grep -qxF "Exec=\"$prefix/games/quarnel\"" "$prefix/share/applications/quarnel.desktop"
  check "that menu entry passes desktop-file-validate" \
    desktop-file-validate "$prefix/share/applications/quarnel.desktop"
  check "that menu entry starts the game with its games directory off the PATH" \
    menu_entry_starts "$prefix/share/applications/quarnel.desktop"
}

# The menu entry, opened as a desktop opens it (gio launch), in a session
# whose PATH lacks the launcher's directory: the launcher runs (it makes the
# player's directory with a first best score of 0) and the program after it
# (it says there is no display).
menu_entry_starts() {
  local home=$tmp/menu-home
  rm -rf "$home"
  mkdir -p "$home"
  (cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
    timeout 20 gio launch "$1") >"$tmp/gio.out" 2>&1 || {
    sed 's/^/     /' "$tmp/gio.out"
    return 1
  }
  # gio returns once the launcher is started; wait for the program's words.
  for _ in $(seq 100); do
    grep -q 'quarnel: cannot open the display' "$tmp/gio.out" && break
    sleep 0.1
  done
  grep -q 'quarnel: cannot open the display' "$tmp/gio.out" ||
    { sed 's/^/     /' "$tmp/gio.out"; return 1; }
  holds "$home/.local/share/quarnel/saitoku.dat" $'0\n'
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
