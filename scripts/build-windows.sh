#!/usr/bin/env bash
# Builds the native Windows edition with mingw-w64 and packs what a player
# gets:
#   dist/quarnel-windows-x86_64.zip  one folder quarnel/: quarnel.exe, the
#     three pictures, the four sounds, README.txt, LICENSE.txt,
#     THIRD-PARTY.txt and the label font's licence; no saitoku.dat, so
#     extracting a newer zip over the old folder keeps the best score (the
#     game writes one holding 0 where there is none);
#   dist/quarnel-setup-x86_64.exe    the same files as a per-user installer
#     (NSIS, packaging/windows/installer.nsi).
#
#   bash scripts/build-windows.sh [--werror] [--with-tests]
#
# --werror (or QUARNEL_WERROR=ON) treats warnings as errors, as CI does;
# --with-tests also builds the Windows layer's tests and the end-to-end
# run's display probe (<build>/tests/).
# JOBS (default: the core count) sets the build's jobs. The pictures and
# sounds are made on this machine in QUARNEL_HOST_BUILD (default
# build-host), the program is cross-built in QUARNEL_WIN_BUILD (default
# build-windows); QUARNEL_DIST (default dist) is where the zip and the
# installer go.
set -euo pipefail
cd "$(dirname "$0")/.."

werror=${QUARNEL_WERROR:-OFF}
tests=OFF
for arg in "$@"; do
  case $arg in
    --werror) werror=ON ;;
    --with-tests) tests=ON ;;
    *) echo "usage: build-windows.sh [--werror] [--with-tests]" >&2; exit 2 ;;
  esac
done
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "build-windows.sh: JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
host=${QUARNEL_HOST_BUILD:-build-host}
build=${QUARNEL_WIN_BUILD:-build-windows}
out=${QUARNEL_DIST:-dist}

bash scripts/install-deps.sh linux windows

# One tree builds the same bytes, in a fresh build folder or an old one: the
# program has no link time stamp, the labels' font keeps its source's dates,
# and the files' times in the zip and the installer are the last commit's,
# or SOURCE_DATE_EPOCH when that is set.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 946684800)
fi
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] ||
  { echo "build-windows.sh: SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'" >&2; exit 2; }
export SOURCE_DATE_EPOCH

# The pictures and sounds, made by host tools.
cmake -S . -B "$host" -DQUARNEL_PLATFORM=none -DQUARNEL_TESTS=OFF -DQUARNEL_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host" --target quarnel_assets -j "$jobs"

# The program, cross-built (with the labels' font cut down on the way).
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUARNEL_PLATFORM=win32 -DCMAKE_BUILD_TYPE=Release -DQUARNEL_WERROR="$werror" \
  -DQUARNEL_TESTS="$tests" -DQUARNEL_BENCHMARKS=OFF >/dev/null
targets=(quarnel)
[ "$tests" = ON ] && targets+=(win32_layer_tests wine_display hold_file)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

exe=$build/run/quarnel.exe
# Static: nothing but DLLs every Windows has.
system_dlls='^(KERNEL32|USER32|GDI32|WINMM|ole32|OLEAUT32|ADVAPI32|SHELL32|msvcrt|COMCTL32)\.dll$'
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
bad=$(printf '%s\n' "$dlls" | grep -Eiv "$system_dlls" || true)
if [ -n "$bad" ]; then
  echo "build-windows.sh: quarnel.exe needs DLLs a plain Windows lacks: $bad" >&2
  exit 1
fi

# Every object the linker took from the toolchain's libraries has its notice
# in THIRD-PARTY.txt.
python3 tools/check_notices.py "$build/quarnel.map" packaging/windows/THIRD-PARTY.txt \
  x86_64-w64-mingw32-objdump

# Text for Notepad: CR LF, and the byte order mark to read UTF-8 rather
# than the ANSI code page.
notepad() { { printf '\xef\xbb\xbf'; sed 's/\r$//; s/$/\r/' "$1"; } >"$2"; }

# The folder as the player unzips it.
stage=$build/dist/quarnel
rm -rf "$build/dist"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/quarnel.exe" "$exe"
for f in neko1.jpg neko2.jpg back.jpg pi.wav petan.wav kone.wav shippai.wav; do
  cp "$host/run/$f" "$stage/$f"
done
notepad packaging/windows/README.txt "$stage/README.txt"
notepad LICENSE "$stage/LICENSE.txt"
notepad packaging/windows/THIRD-PARTY.txt "$stage/THIRD-PARTY.txt"
notepad "$build/platform/win32/quarnel-labels-LICENSE.txt" "$stage/quarnel-labels-LICENSE.txt"
files=(quarnel.exe README.txt LICENSE.txt THIRD-PARTY.txt quarnel-labels-LICENSE.txt
       neko1.jpg neko2.jpg back.jpg pi.wav petan.wav kone.wav shippai.wav)

# The same sources give the same zip: fixed times, fixed order, no extra
# attributes.
find "$build/dist" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p "$out"
zip_path=$(cd "$out" && pwd)/quarnel-windows-x86_64.zip
rm -f "$zip_path"
(
  cd "$build/dist"
  TZ=UTC zip -X -q "$zip_path" quarnel/ "${files[@]/#/quarnel/}"
)

# The installer, from the same folder.
version=$(sed -n 's/^#define QUARNEL_VERSION_TEXT "\(.*\)"$/\1/p' "$build/platform/win32/version.h")
setup_path=$(cd "$out" && pwd)/quarnel-setup-x86_64.exe
rm -f "$setup_path"
# Its own texts in each language of po/, from the same catalogue as the game's.
python3 tools/catalogue.py nsis packaging/windows/installer.nsi "$build/installer-texts.nsh" po/*.po
# The licence page wraps the text to its width: each paragraph on one line.
awk '/^$/ { if (p != "") print p; print ""; p = ""; next } { p = p == "" ? $0 : p " " $0 }
     END { if (p != "") print p }' LICENSE >"$build/installer-LICENSE.in"
notepad "$build/installer-LICENSE.in" "$build/installer-LICENSE.txt"
makensis -V2 -INPUTCHARSET UTF8 "-DVERSION=$version" "-DSTAGE=$(cd "$stage" && pwd)" \
  "-DOUTFILE=$setup_path" "-DICON=$(cd "$build/platform/win32" && pwd)/quarnel.ico" \
  "-DTEXTS=$(cd "$build" && pwd)/installer-texts.nsh" "-DLICENSE=$(cd "$build" && pwd)/installer-LICENSE.txt" \
  packaging/windows/installer.nsi
echo "Built $zip_path ($(stat -c %s "$zip_path") bytes), $setup_path ($(stat -c %s "$setup_path") bytes); quarnel.exe needs:" $dlls
