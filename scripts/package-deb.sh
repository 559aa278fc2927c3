#!/usr/bin/env bash
# Builds the Debian package: dist/quarnel_<version>_<arch>.deb.
# Its own build directory (build-deb), hardened as Debian builds its
# packages, installed into a staging tree by CPack. JOBS (default: the core
# count) sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
# Directories and files in the package get 0755 and 0644.
umask 022

# Building the game, and making and checking the package.
bash scripts/install-deps.sh linux deb

# The flags Debian builds its packages with, all hardening features on:
# fortified functions, stack protector, read-only relocations bound at start.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Debian's compilers make position-independent executables by themselves;
# another one is asked to.
if ! "${CXX:-c++}" -v 2>&1 | grep -q -- '--enable-default-pie'; then
  cxxflags="$cxxflags -fPIE"
  ldflags="$ldflags -pie"
fi

build="build-deb"
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "package-deb.sh: JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
cmake -S . -B "$build" \
  -DCMAKE_BUILD_TYPE=Release \
  -DQUARNEL_PLATFORM=sdl \
  -DQUARNEL_TESTS=OFF \
  -DQUARNEL_BENCHMARKS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build" -j "$jobs"

# CPack names the package it made; it goes to dist/.
log=$(cd "$build" && cpack -G DEB)
made=$(printf '%s\n' "$log" | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
if [ -z "$made" ] || [ ! -f "$made" ]; then
  printf '%s\n' "$log" >&2
  echo "package-deb.sh: CPack made no package" >&2
  exit 1
fi
mkdir -p dist
mv -f "$made" dist/
echo "dist/$(basename "$made")"
