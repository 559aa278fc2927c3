#!/usr/bin/env bash
# The labels' font for every edition, cut down to the characters the
# labels can show and renamed (tools/make_label_font.py):
#   tools/make_label_font.sh PRINT_LAYOUT OUT_DIR [--woff2]
# PRINT_LAYOUT is the built tools/print_layout; writes
# OUT_DIR/quarnel-labels.ttf, OUT_DIR/quarnel-labels-LICENSE.txt and, with
# --woff2, OUT_DIR/quarnel-labels.woff2. QUARNEL_LABEL_FONT names another
# source font. Needs python3 with fontTools (python3-fonttools; woff2 also
# python3-brotli) and fonts-ipafont-mincho.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: make_label_font.sh PRINT_LAYOUT OUT_DIR [--woff2]" >&2; exit 2; }
print_layout=$1 out=$2
shift 2
source_font=${QUARNEL_LABEL_FONT:-/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf}
copyright=/usr/share/doc/fonts-ipafont-mincho/copyright
[ -f "$source_font" ] || { echo "make_label_font: no font at $source_font (install fonts-ipafont-mincho)" >&2; exit 1; }
[ -f "$copyright" ] || { echo "make_label_font: no licence at $copyright (install fonts-ipafont-mincho)" >&2; exit 1; }
need='import fontTools.subset'
case " $* " in *" --woff2 "*) need="$need, brotli" ;; esac
python=
for py in python3 /usr/bin/python3; do
  if command -v "$py" >/dev/null && "$py" -c "$need" 2>/dev/null; then python=$py; break; fi
done
[ -n "$python" ] || { echo "make_label_font: python3 with fontTools is missing (python3-fonttools, python3-brotli)" >&2; exit 1; }
# Every character a label can show: the numbers (digits and a minus sign)
# and the captions, as the game's own table has them.
labels="0123456789-$("$print_layout" | sed -n 's/^label [^ ]* //p' | tr -d '\n')"
exec "$python" "$here/make_label_font.py" "$source_font" "$labels" "$out" --copyright "$copyright" "$@"
