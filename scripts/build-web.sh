#!/usr/bin/env bash
# Builds the browser edition into dist/quarnel-web/ (the page, the game's
# .js and .wasm, its pictures and sounds, the labels' font cut down to the
# characters the labels use, and a favicon from the icon) and zips it as
# dist/quarnel-web.zip.
#   bash scripts/build-web.sh
# Needs emscripten (em++), node, cmake and python3 with fontTools (Debian:
# emscripten, python3-fonttools), and the IPA P Mincho font
# (fonts-ipafont-mincho).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

font=${QUARNEL_LABEL_FONT:-/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf}
for tool in emcmake em++ node cmake python3; do
  command -v "$tool" >/dev/null || { echo "build-web: $tool is missing" >&2; exit 1; }
done
[[ -f $font ]] || { echo "build-web: no label font at $font (install fonts-ipafont-mincho)" >&2; exit 1; }
# pyftsubset, or fontTools' own module under whichever python has it.
subset=()
if command -v pyftsubset >/dev/null; then
  subset=(pyftsubset)
else
  for py in python3 /usr/bin/python3; do
    if "$py" -c 'import fontTools.subset, brotli' 2>/dev/null; then subset=("$py" -m fontTools.subset); break; fi
  done
fi
[[ ${#subset[@]} -gt 0 ]] || { echo "build-web: fontTools with brotli is missing (python3-fonttools, python3-brotli)" >&2; exit 1; }

# Emscripten's tools need node's modules from Debian's place at -O1 and up.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The pictures and sounds are made by tools that run here.
cmake -S . -B build-host-web -DQUARNEL_PLATFORM=none -DQUARNEL_TESTS=OFF -DQUARNEL_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-host-web --target quarnel_assets print_layout -j "$jobs" >/dev/null

# The game itself. A host pkg-config must not hand SDL's paths to emscripten.
PKG_CONFIG_LIBDIR= PKG_CONFIG_PATH= emcmake cmake -S . -B build-web -DQUARNEL_PLATFORM=web \
  -DQUARNEL_TESTS=OFF -DQUARNEL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web --target quarnel -j "$jobs" >/dev/null

out=dist/quarnel-web
rm -rf "$out" dist/quarnel-web.zip
mkdir -p "$out"
cp ui/web/index.html build-web/run/quarnel.js build-web/run/quarnel.wasm "$out"/
for f in neko1.jpg neko2.jpg back.jpg pi.wav petan.wav kone.wav shippai.wav; do
  cp "build-host-web/run/$f" "$out"/
done

# Every character a label can show: the numbers (digits and a minus sign)
# and the captions, as the game's own table has them.
labels="0123456789-$(build-host-web/print_layout | sed -n 's/^label [^ ]* //p' | tr -d '\n')"
"${subset[@]}" "$font" --text="$labels" --flavor=woff2 --output-file="$out/labels.woff2"

node ui/web/make_icon.mjs assets/icon/quarnel.xpm "$out/favicon.png" "$out/favicon.ico"

python3 -m zipfile -c dist/quarnel-web.zip "$out"
echo "build-web: $root/$out ($(du -sk "$out" | cut -f1) KB) and $root/dist/quarnel-web.zip"
