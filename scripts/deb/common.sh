# shellcheck shell=bash disable=SC2034,SC2154  # the other parts read these; $repo is the caller's
# Sourced by scripts/test-deb.sh: what every part of the package's checks
# shares: the expected layout of the package, the check counter and helpers,
# the scratch directory. Needs $repo (the tree's top).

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
-rw-r--r-- usr/share/icons/hicolor/scalable/apps/quarnel.svg
-rw-r--r-- usr/share/metainfo/org.example.quarnel.metainfo.xml
-rw-r--r-- usr/share/man/man6/quarnel.6.gz
-rw-r--r-- usr/share/man/ja/man6/quarnel.6.gz
-rw-r--r-- usr/share/doc/quarnel/copyright
-rw-r--r-- usr/share/doc/quarnel/changelog.gz
"
readonly pictures="neko1.jpg neko2.jpg back.jpg"
readonly sounds="pi.wav petan.wav kone.wav shippai.wav"

# From tools/print_layout's output (program $1): stage_size (WxH) and
# moto_pieces, the moto frame's pieces as "sheet rectangle (w h x y) at stage
# position (x y)", one a line, in drawing order.
read_layout() {
  local text
  text=$("$1") || return 1
  stage_size=$(awk '$1 == "stage" { print $2 "x" $3 }' <<<"$text")
  moto_pieces=$(awk '
    $1 == "piece" { sheet[$2] = $5 " " $6 " " $3 " " $4 }
    $1 == "frame" && $2 == "moto" {
      for (i = 3; i <= NF; i++) {
        split($i, at, "@"); split(at[2], xy, ",")
        if (!(at[1] in sheet)) exit 1
        print sheet[at[1]], xy[1], xy[2]
      }
    }' <<<"$text") || return 1
  [[ $stage_size =~ ^[0-9]+x[0-9]+$ ]] && [ -n "$moto_pieces" ]
}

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

tmp=$(mktemp -d -t quarnel-test-deb.XXXXXX)
chmod 0755 "$tmp"  # the throwaway players reach their homes through it
results=$repo/build-deb/test-deb
mkdir -p "$results"
