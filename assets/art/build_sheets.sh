#!/usr/bin/env bash
# Builds the game's three pictures from the vector sources beside this script:
#   OUTDIR/neko1.jpg  colour sheet: figure colours on the pieces, pure white elsewhere
#   OUTDIR/neko2.jpg  mask sheet: white on the pieces, pure black elsewhere
#   OUTDIR/back.jpg   background scene
#
# The game draws a piece as stage = (stage OR mask) AND colour, per channel
# and bit by bit, so a grey mask or colour does not blend: a pixel either
# keeps the stage (mask 0, colour 255) or becomes the colour (mask 255).
# Smooth edges therefore come from the colour alone: every pixel a figure
# touches gets mask 255 and, as its colour, the figure blended over what the
# stage holds there at that moment. That is known in advance: the pieces are
# always drawn at the same places, in the same order, over the same
# background. Where a piece is used in several frames over different things
# (the mortar over the mallet in one frame and over the sky in another), no
# single colour fits all of them, and those pixels keep a hard edge at half
# coverage, as every edge had before.
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: build_sheets.sh OUTDIR LAYOUT" >&2
  echo "  LAYOUT: the game's sprite layout, as tools/print_layout writes it" >&2
  exit 2
fi
outdir=$1
layout=$2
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

# The sprite layout and the frames, from the game's own table.
[ -f "$layout" ] || fail "missing layout $layout"
stage='' pieces=() frames=()
while read -r kind rest; do
  case "$kind" in
    stage) read -r sw sh <<<"$rest"; stage=${sw}x${sh} ;;
    piece) pieces+=("$rest") ;;  # name  sheet x  sheet y  width  height
    frame) frames+=("$rest") ;;  # name  piece@stage x,stage y ... in drawing order
    label) ;;
    *) fail "bad layout line: $kind $rest" ;;
  esac
done <"$layout"
[ -n "$stage" ] && [ ${#pieces[@]} -gt 0 ] && [ ${#frames[@]} -gt 0 ] || fail "incomplete layout $layout"
# Coverage below this counts as none; underlays that differ by more than
# this in any channel count as different.
cover_min=3%
differ=6%

mkdir -p "$outdir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# High quality, no chroma subsampling: the pieces have sharp coloured edges
# and 4:2:0 would smear colour across them.
jpeg=(-quality 95 -sampling-factor 1x1)

rsvg-convert -f png -w 480 -h 470 -o "$work/sheet.png" "$here/sheet.svg"
size=$("$im" "$work/sheet.png" -format '%wx%h' info:)
[ "$size" = 480x470 ] || fail "sheet.svg rendered as $size, expected 480x470"
rsvg-convert -f png -w 560 -h 380 -o "$work/back.png" "$here/back.svg"
"$im" "$work/back.png" -background white -flatten -alpha off "$work/back-flat.png"

# Each piece as rendered, with its coverage.
declare -A rect
for p in "${pieces[@]}"; do
  read -r name sx sy w h <<<"$p"
  rect[$name]="$sx $sy $w $h"
  "$im" "$work/sheet.png" -crop "${w}x${h}+${sx}+${sy}" +repage "$work/piece-$name.png"
done

# Play every frame through with ideal blending, keeping what lies under each
# piece just before it is drawn, and which of its pixels the later pieces of
# that frame cover up completely (there the underlay does not matter).
declare -A uses
for f in "${frames[@]}"; do
  read -r fname placements <<<"$f"
  read -ra pls <<<"$placements"
  args=("$work/back-flat.png" -crop "$stage+0+0" +repage)
  for ((i = 0; i < ${#pls[@]}; ++i)); do
    name=${pls[i]%@*} xy=${pls[i]#*@}
    x=${xy%,*} y=${xy#*,}
    read -r _ _ w h <<<"${rect[$name]}"
    args+=(\( +clone -crop "${w}x${h}+${x}+${y}" +repage -write "$work/under-$fname-$name.png" +delete \)
      "$work/piece-$name.png" -geometry "+${x}+${y}" -compose over -composite)
    uses[$name]="${uses[$name]:-} $fname"
    hide=(-size "${w}x${h}" xc:black)
    for ((j = i + 1; j < ${#pls[@]}; ++j)); do
      later=${pls[j]%@*} lxy=${pls[j]#*@}
      hide+=(\( "$work/piece-$later.png" -alpha extract -threshold 99% \)
        -geometry "$(printf '%+d%+d' $((${lxy%,*} - x)) $((${lxy#*,} - y)))" -compose lighten -composite)
    done
    "$im" "${hide[@]}" -negate "$work/seen-$fname-$name.png"
  done
  "$im" "${args[@]}" "$work/ideal-$fname.png"
done

# Per piece: mask and colour.
for p in "${pieces[@]}"; do
  read -r name _ _ w h <<<"$p"
  [ -n "${uses[$name]:-}" ] || fail "piece $name is in no frame"
  read -ra used <<<"${uses[$name]}"
  piece=$work/piece-$name.png

  # The underlay to blend with: per pixel, that of the first frame in which
  # the pixel is seen.
  under=(-size "${w}x${h}" xc:white)
  for ((k = ${#used[@]} - 1; k >= 0; --k)); do
    under+=("$work/under-${used[k]}-$name.png" "$work/seen-${used[k]}-$name.png" -compose over -composite)
  done
  "$im" "${under[@]}" "$work/under.png"

  # Where every frame that sees the pixel has the same thing under it.
  agree=(-size "${w}x${h}" xc:white)
  for o in "${used[@]}"; do
    agree+=(\( "$work/under.png" "$work/under-$o-$name.png" -compose difference -composite
      -separate -evaluate-sequence max -threshold "$differ"
      "$work/seen-$o-$name.png" -compose darken -composite -negate \)
      -compose darken -composite)
  done
  "$im" "${agree[@]}" "$work/agree.png"

  # Hard: at least half covered. Soft: touched at all, grown by two pixels
  # so the colour sheet's step to white lies in the background, not on the
  # figure's edge; only where the underlay is the same in every use.
  "$im" "$piece" -alpha extract -threshold 50% "$work/hard.png"
  "$im" "$piece" -alpha extract -threshold "$cover_min" -morphology Dilate Disk:2 \
    "$work/agree.png" -compose darken -composite "$work/soft.png"
  "$im" "$work/hard.png" "$work/soft.png" -compose lighten -composite \
    -type Grayscale "$work/mask-$name.png"

  # Colour: the figure blended over its underlay where soft, the figure's
  # own colour where only hard, white elsewhere.
  "$im" -size "${w}x${h}" xc:white \( "$piece" -alpha off \) "$work/hard.png" -compose over -composite \
    \( "$work/under.png" "$piece" -compose over -composite \) "$work/soft.png" -compose over -composite \
    "$work/colour-$name.png"
done

# A sheet pixel inside two pieces' rectangles shows up in both places, so it
# gets no blending: half coverage and the plain colour, as drawn.
"$im" "$work/sheet.png" -alpha extract -threshold 50% "$work/hard-all.png"
"$im" -size 480x470 xc:white \( "$work/sheet.png" -alpha off \) "$work/hard-all.png" \
  -compose over -composite "$work/plain-all.png"

mask_args=(-size 480x470 xc:black)
colour_args=(-size 480x470 xc:white)
for p in "${pieces[@]}"; do
  read -r name sx sy _ _ <<<"$p"
  mask_args+=("$work/mask-$name.png" -geometry "+${sx}+${sy}" -compose over -composite)
  colour_args+=("$work/colour-$name.png" -geometry "+${sx}+${sy}" -compose over -composite)
done
for ((i = 0; i < ${#pieces[@]}; ++i)); do
  read -r _ ax ay aw ah <<<"${pieces[i]}"
  for ((j = i + 1; j < ${#pieces[@]}; ++j)); do
    read -r _ bx by bw bh <<<"${pieces[j]}"
    x0=$((ax > bx ? ax : bx)) y0=$((ay > by ? ay : by))
    x1=$((ax + aw < bx + bw ? ax + aw : bx + bw)) y1=$((ay + ah < by + bh ? ay + ah : by + bh))
    if ((x1 > x0 && y1 > y0)); then
      g="$((x1 - x0))x$((y1 - y0))+${x0}+${y0}"
      mask_args+=(\( "$work/hard-all.png" -crop "$g" +repage \) -geometry "+${x0}+${y0}" -compose over -composite)
      colour_args+=(\( "$work/plain-all.png" -crop "$g" +repage \) -geometry "+${x0}+${y0}" -compose over -composite)
    fi
  done
done
"$im" "${mask_args[@]}" -colorspace sRGB -type TrueColor "${jpeg[@]}" "$work/neko2.jpg"
"$im" "${colour_args[@]}" -type TrueColor "${jpeg[@]}" "$work/neko1.jpg"

"$im" "$work/back-flat.png" -type TrueColor "${jpeg[@]}" "$work/back.jpg"

mv -f "$work/neko1.jpg" "$work/neko2.jpg" "$work/back.jpg" "$outdir/"
