#!/usr/bin/env bash
# Builds the game's three pictures from the vector sources beside this script:
#   OUTDIR/neko1.jpg  colour sheet: figure colours on the pieces, pure white elsewhere
#   OUTDIR/neko2.jpg  mask sheet: white on the pieces, pure black elsewhere
#   OUTDIR/back.jpg   background scene
# The game draws a piece as stage = (stage OR mask) AND colour, so both sheets
# are cut from one render of sheet.svg with one hard threshold on its alpha:
# they can never disagree about where a figure ends.
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: build_sheets.sh OUTDIR" >&2
  exit 2
fi
outdir=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() {
  echo "build_sheets.sh: $*" >&2
  exit 1
}

command -v rsvg-convert >/dev/null 2>&1 ||
  fail "rsvg-convert not found (Debian package librsvg2-bin)"

# The versioned name first: a plain 'convert' on PATH is not always ImageMagick.
im=
if command -v convert-im6.q16 >/dev/null 2>&1; then
  im=convert-im6.q16
elif command -v convert >/dev/null 2>&1 && convert -version 2>/dev/null | grep -q ImageMagick; then
  im=convert
else
  fail "ImageMagick not found (Debian package imagemagick; tried convert-im6.q16 and convert)"
fi

for f in sheet.svg back.svg; do
  [ -f "$here/$f" ] || fail "missing source $here/$f"
done

mkdir -p "$outdir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# High quality, no chroma subsampling: the pieces have hard coloured edges
# and 4:2:0 would smear colour across them.
jpeg=(-quality 95 -sampling-factor 1x1)

rsvg-convert -f png -w 480 -h 470 -o "$work/sheet.png" "$here/sheet.svg"
size=$("$im" "$work/sheet.png" -format '%wx%h' info:)
[ "$size" = 480x470 ] || fail "sheet.svg rendered as $size, expected 480x470"

# Mask: alpha at or above one half becomes white, the rest black.
"$im" "$work/sheet.png" -alpha extract -threshold 50% -type Grayscale "$work/mask.png"

# Colour: the render's own RGB inside the mask (no blend with white, so no
# pale fringe), white outside.
"$im" -size 480x470 xc:white \( "$work/sheet.png" -alpha off \) "$work/mask.png" \
  -compose over -composite -type TrueColor "${jpeg[@]}" "$work/neko1.jpg"
"$im" "$work/mask.png" -colorspace sRGB -type TrueColor "${jpeg[@]}" "$work/neko2.jpg"

rsvg-convert -f png -w 560 -h 380 -o "$work/back.png" "$here/back.svg"
"$im" "$work/back.png" -background white -flatten -alpha off -type TrueColor \
  "${jpeg[@]}" "$work/back.jpg"

mv -f "$work/neko1.jpg" "$work/neko2.jpg" "$work/back.jpg" "$outdir/"
