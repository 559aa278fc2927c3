#!/usr/bin/env bash
# Checks an icon theme tree such as <prefix>/share/icons/hicolor or the
# build's icons/ folder:
#   check_icons.sh ROOT FOLDER...   e.g. check_icons.sh ROOT 32x32 64x64 scalable
# Each FOLDER named must hold apps/quarnel.png (apps/quarnel.svg for
# "scalable"); every PNG found must be as large as its folder says, with an
# alpha channel, and every size must show the window icon's face: the
# points below, on its 32 x 32 grid, have the colours the window icon has
# there.
set -euo pipefail

fail() {
  echo "check_icons.sh: $*" >&2
  exit 1
}
[ "$#" -ge 2 ] || fail "usage: check_icons.sh ROOT FOLDER..."
root=$1
shift
[ -d "$root" ] || fail "no icon tree at $root"

command -v rsvg-convert >/dev/null 2>&1 || fail "rsvg-convert not found (Debian package librsvg2-bin)"
im=$(command -v convert-im6.q16 || command -v convert) ||
  fail "ImageMagick not found (Debian package imagemagick)"

# x y (on the 32 x 32 grid, the middle of a window icon pixel), the red,
# green, blue and alpha there ("*": any), and what is there.
readonly points="
16.5 16.5 255 0   0   255 nose
11.5 10.5 0   0   0   255 left eye
20.5 10.5 0   0   0   255 right eye
16.5 22.5 0   0   0   255 mouth
16.5 1.5  0   0   0   255 outline at the top
1.5  16.5 0   0   0   255 outline at the left
16.5 29.5 128 128 0   255 shade at the bottom
8.5  16.5 255 255 0   255 left cheek
16.5 6.5  255 255 0   255 forehead
0.5  0.5  *   *   *   0   top-left corner
31.5 31.5 *   *   *   0   bottom-right corner
"

# The face test on one PNG of SIZE x SIZE; within 24 of the wanted value in
# every channel passes, to allow for a renderer's rounding.
check_face() {
  local png=$1 size=$2 format="" got
  while read -r x y _; do
    [ -n "$x" ] || continue
    local px py
    px=$(awk -v g="$x" -v s="$size" 'BEGIN { print int(g * s / 32) }')
    py=$(awk -v g="$y" -v s="$size" 'BEGIN { print int(g * s / 32) }')
    format+="%[fx:round(255*p{$px,$py}.r)] %[fx:round(255*p{$px,$py}.g)] %[fx:round(255*p{$px,$py}.b)] %[fx:round(255*p{$px,$py}.a)]\n"
  done <<<"$points"
  got=$("$im" "$png" -format "$format" info:) || fail "$png: ImageMagick cannot read it"
  paste -d ' ' <(sed '/^$/d' <<<"$points") <(printf '%s\n' "$got") |
    awk -v png="$png" '
      function near(want, got) { return want == "*" || (want - got <= 24 && got - want <= 24) }
      {
        ok = 1; got = ""
        for (i = 0; i < 4; ++i) { ok = ok && near($(3 + i), $(NF - 3 + i)); got = got " " $(NF - 3 + i) }
        name = $7; for (i = 8; i <= NF - 4; ++i) name = name " " $i
        if (!ok) { printf "%s: the %s is (%s ), not (%s %s %s %s)\n", png, name, got, $3, $4, $5, $6; bad = 1 }
      }
      END { exit bad }' >&2 || fail "$png does not show the icon's face"
}

check_png() {
  local png=$1 folder=$2 size got
  [[ $folder =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ && ${BASH_REMATCH[1]} = "${BASH_REMATCH[2]}" ]] ||
    fail "$png: $folder is not a square size folder"
  size=${BASH_REMATCH[1]}
  got=$("$im" "$png" -format '%m %wx%h %A' info:) || fail "$png: ImageMagick cannot read it"
  case "$got" in
    "PNG ${size}x${size} "[Tt]rue | "PNG ${size}x${size} "[Bb]lend) ;;
    *) fail "$png is '$got', not a ${size}x${size} PNG with transparency" ;;
  esac
  check_face "$png" "$size"
}

for folder in "$@"; do
  if [ "$folder" = scalable ]; then
    svg=$root/scalable/apps/quarnel.svg
    [ -f "$svg" ] || fail "missing $svg"
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    rsvg-convert -w 96 -h 96 -o "$tmp/96.png" "$svg" || fail "$svg: rsvg-convert cannot render it"
    check_face "$tmp/96.png" 96
  else
    [ -f "$root/$folder/apps/quarnel.png" ] || fail "missing $root/$folder/apps/quarnel.png"
  fi
done

# Every PNG in the tree, also those not named.
found=0
while IFS= read -r -d '' png; do
  rel=${png#"$root"/}
  check_png "$png" "${rel%%/*}"
  found=$((found + 1))
done < <(find "$root" -mindepth 3 -maxdepth 3 -path '*/apps/quarnel.png' -print0)
echo "check_icons.sh: $found PNG sizes and the folders $* are right in $root"
