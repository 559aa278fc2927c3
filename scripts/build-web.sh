#!/usr/bin/env bash
# Builds the browser edition into dist/quarnel-web/ (the page with the
# game's script inside, the game's .wasm (and its .js on its own), its pictures and sounds, the labels' font cut down to the
# characters the labels use with its licence, the icons, the web app
# manifest and the service worker, and precompressed .gz and .br copies of
# the big files) and zips it as dist/quarnel-web.zip.
#   bash scripts/build-web.sh
# JOBS sets the build's job count (default: the core count).
# QUARNEL_WEB_BUILD names the build directories' prefix (default build-web:
# build-web and build-web-host); QUARNEL_WEB_DIST the folder that gets
# quarnel-web/ and quarnel-web.zip (default dist).
# Needs emscripten (em++), node, cmake, python3 with fontTools, gzip, brotli,
# rsvg-convert, jpegtran and Chromium (bash scripts/install-deps.sh web), the IPA P
# Mincho font (fonts-ipafont-mincho), from which tools/make_label_font.sh
# makes the labels' font, and the npm packages (npm ci): terser, which
# shortens the game's script, and those with which the manifest's
# screenshots are taken of the built page.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "build-web: JOBS must be a whole number, not '$jobs'" >&2; exit 2; }
build=${QUARNEL_WEB_BUILD:-build-web}
host=$build-host
dist=${QUARNEL_WEB_DIST:-dist}

for tool in emcmake em++ node npm cmake python3 gzip brotli rsvg-convert jpegtran; do
  command -v "$tool" >/dev/null || { echo "build-web: $tool is missing (bash scripts/install-deps.sh web)" >&2; exit 1; }
done

# Emscripten's tools need node's modules from Debian's place at -O1 and up.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The pictures and sounds are made by tools that run here.
cmake -S . -B "$host" -DQUARNEL_PLATFORM=none -DQUARNEL_TESTS=OFF -DQUARNEL_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host" --target quarnel_assets quarnel_icons print_layout -j "$jobs" >/dev/null

# The game itself. A host pkg-config must not hand SDL's paths to emscripten.
PKG_CONFIG_LIBDIR='' PKG_CONFIG_PATH='' emcmake cmake -S . -B "$build" -DQUARNEL_PLATFORM=web \
  -DQUARNEL_TESTS=OFF -DQUARNEL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quarnel -j "$jobs" >/dev/null

out=$dist/quarnel-web
rm -rf -- "$out" "$dist/quarnel-web.zip"
mkdir -p -- "$out"
cp platform/web/manifest.webmanifest "$build/run/quarnel.wasm" "$out"/
# The game's script with its local names shortened: fewer bytes before the
# first frame. The page's and the runtime's global names stay.
[[ -d node_modules/terser && -d node_modules/playwright-core ]] || npm ci --no-audit --no-fund --loglevel=error
node node_modules/terser/bin/terser "$build/run/quarnel.js" --compress --mangle -o "$out/quarnel.js"
# The game's script goes inside the page: its bytes follow the page's head,
# whose links have asked for the code and the pictures meanwhile, so a slow
# line carries them while those requests make their round trip. quarnel.js
# stays beside it for a host's own page.
python3 - platform/web/index.html "$out/quarnel.js" "$out/index.html" <<'PY'
import sys
page, script, out = sys.argv[1:]
html = open(page, encoding="utf-8").read()
tag = '<script src="quarnel.js" async></script>'
if html.count(tag) != 1:
    sys.exit("build-web: index.html has no single " + tag)
code = open(script, encoding="utf-8").read().replace("</script", "<\\/script")
open(out, "w", encoding="utf-8").write(html.replace(tag, '<script data-file="quarnel.js">' + code + "</script>"))
PY
for f in pi.wav petan.wav kone.wav shippai.wav; do
  cp "$host/run/$f" "$out"/
done
# The pictures as progressive JPEGs: the same coefficients, so the same
# pixels, in fewer bytes before the first frame.
for f in neko1.jpg neko2.jpg back.jpg; do
  jpegtran -copy none -optimize -progressive -outfile "$out/$f" "$host/run/$f"
done

# The labels' font, renamed and cut down to what the labels show, and its
# licence beside it.
tools/make_label_font.sh "$host/print_layout" "$build/font" --woff2
cp "$build/font/quarnel-labels.woff2" "$build/font/quarnel-labels-LICENSE.txt" "$out"/

node platform/web/make_icon.mjs assets/icon/quarnel.xpm "$out/favicon.png" "$out/favicon.ico"
# The installed app's icons, rendered from the vector drawing.
for size in 192 512; do
  cp "$host/icons/${size}x$size/apps/quarnel.png" "$out/icon-$size.png"
done
# The maskable one: the face on a square of the theme colour, small enough
# that the round mask (the middle 80 %) leaves all of it.
{
  echo '<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">'
  echo '<rect width="512" height="512" fill="#202040"/>'
  echo '<svg x="64" y="64" width="384" height="384" viewBox="0 0 32 32">'
  sed -e '/^<?xml/d' -e '/^<svg /d' -e '/^<\/svg>/d' assets/icon/scalable/apps/quarnel.svg
  echo '</svg></svg>'
} >"$build/icon-maskable.svg"
rsvg-convert -w 512 -h 512 -o "$out/icon-maskable-512.png" "$build/icon-maskable.svg"

# The service worker keeps the files under a name made from their contents:
# a new build is a new cache, and the old one is dropped.
files=(index.html manifest.webmanifest quarnel.wasm quarnel-labels.woff2 favicon.ico favicon.png
  icon-192.png icon-512.png icon-maskable-512.png neko1.jpg neko2.jpg back.jpg pi.wav petan.wav kone.wav shippai.wav)
version=$(cd "$out" && sha256sum -- "${files[@]}" | sha256sum | cut -c1-16)
list=$(printf "'%s', " "${files[@]}")
sed -e "s/@VERSION@/$version/" -e "s/@FILES@/${list%, }/" platform/web/sw.js >"$out/sw.js"

# The manifest's screenshots, of the page itself (not kept offline).
node platform/web/make_screenshots.mjs "$dist"

# Precompressed beside the originals, for a server that sends them as they
# are; a copy that saves less than a tenth is left out (the pictures and the
# font are compressed already, the sounds barely shrink).
for f in index.html manifest.webmanifest sw.js quarnel.js quarnel.wasm pi.wav petan.wav kone.wav shippai.wav; do
  gzip -9 -n -k -- "$out/$f"
  brotli -q 11 -k -- "$out/$f"
  size=$(stat -c %s -- "$out/$f")
  for copy in "$out/$f.gz" "$out/$f.br"; do
    (($(stat -c %s -- "$copy") * 10 < size * 9)) || rm -- "$copy"
  done
done

(cd "$dist" && python3 -m zipfile -c quarnel-web.zip quarnel-web)
echo "build-web: $out ($(du -sk "$out" | cut -f1) KB) and $dist/quarnel-web.zip"
