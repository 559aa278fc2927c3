#!/usr/bin/env bash
# Builds the native Windows edition with mingw-w64 and packs what a player
# gets: dist/quarnel-windows-x86_64.zip, one folder quarnel/ with
# quarnel.exe, the three pictures, the four sounds, saitoku.dat (holding 0)
# and README.txt.
#
#   bash scripts/build-windows.sh [--werror] [--with-tests]
#
# --werror (or QUARNEL_WERROR=ON) treats warnings as errors, as CI does;
# --with-tests also builds the Windows layer's tests (build-windows/tests/).
# The pictures and sounds are made on this machine in build-host/, the
# program is cross-built in build-windows/.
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
jobs=$(nproc)

bash scripts/install-deps.sh linux windows

# The pictures and sounds, made by host tools.
cmake -S . -B build-host -DQUARNEL_PLATFORM=none -DQUARNEL_TESTS=OFF -DQUARNEL_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-host --target quarnel_assets -j "$jobs"

# The program, cross-built.
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUARNEL_PLATFORM=win32 -DCMAKE_BUILD_TYPE=Release -DQUARNEL_WERROR="$werror" \
  -DQUARNEL_TESTS="$tests" -DQUARNEL_BENCHMARKS=OFF >/dev/null
targets=(quarnel)
[ "$tests" = ON ] && targets+=(win32_layer_tests)
cmake --build build-windows -j "$jobs" --target "${targets[@]}"

exe=build-windows/run/quarnel.exe
# Static: nothing but DLLs every Windows has.
system_dlls='^(KERNEL32|USER32|GDI32|WINMM|ole32|OLEAUT32|ADVAPI32|SHELL32|msvcrt|COMCTL32)\.dll$'
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
bad=$(printf '%s\n' "$dlls" | grep -Eiv "$system_dlls" || true)
if [ -n "$bad" ]; then
  echo "build-windows.sh: quarnel.exe needs DLLs a plain Windows lacks: $bad" >&2
  exit 1
fi

# The folder as the player unzips it.
stage=build-windows/dist/quarnel
rm -rf build-windows/dist
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/quarnel.exe" "$exe"
for f in neko1.jpg neko2.jpg back.jpg pi.wav petan.wav kone.wav shippai.wav; do
  cp "build-host/run/$f" "$stage/$f"
done
printf '0\n' >"$stage/saitoku.dat"
# Notepad on older Windows wants CR LF, and the byte order mark to read
# UTF-8 rather than the ANSI code page.
{ printf '\xef\xbb\xbf'; sed 's/\r$//; s/$/\r/' packaging/windows/README.txt; } >"$stage/README.txt"

# The same sources give the same zip: fixed times, fixed order, no extra
# attributes.
stamp=$(git log -1 --format=%cd --date=format:%Y%m%d%H%M.%S 2>/dev/null || echo 200001010000.00)
find build-windows/dist -exec touch -h -t "$stamp" {} +
mkdir -p dist
zip_path=$PWD/dist/quarnel-windows-x86_64.zip
rm -f "$zip_path"
(
  cd build-windows/dist
  files=(quarnel/ quarnel/quarnel.exe quarnel/README.txt quarnel/saitoku.dat
         quarnel/neko1.jpg quarnel/neko2.jpg quarnel/back.jpg
         quarnel/pi.wav quarnel/petan.wav quarnel/kone.wav quarnel/shippai.wav)
  TZ=UTC zip -X -q "$zip_path" "${files[@]}"
)
echo "Built $zip_path ($(stat -c %s "$zip_path") bytes); quarnel.exe needs:" $dlls
