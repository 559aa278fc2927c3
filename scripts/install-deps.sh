#!/usr/bin/env bash
# Installs the Debian packages that building, playing, testing and packaging
# Quarnel need. Non-interactive; installs only what is missing, so a second
# run is quick. Usage: install-deps.sh [group ...], groups: linux (the
# default), windows, web, deb, all.
set -euo pipefail

linux=(
  build-essential cmake pkg-config
  python3  # tools/catalogue.py: the translations into the program at build time
  locales  # localedef's sources: the tests make ja_JP.UTF-8 and en_US.UTF-8 of their own
  man-db  # the manual page read in a C locale
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libx11-dev libwayland-dev
  libsdl2-image-dev  # only the tests: the JPEG reader is held against it
  libturbojpeg0-dev libpulse-dev
  fonts-ipafont-mincho
  googletest libgtest-dev libbenchmark-dev
  librsvg2-bin imagemagick
  xvfb xfonts-base xdotool x11-apps x11-utils openbox
  libxtst-dev  # scripts/measure-latency.sh: presses sent through XTest
  clang clang-format libclang-rt-14-dev
  pulseaudio pulseaudio-utils strace
  pipewire pipewire-pulse wireplumber dbus-daemon  # the sound tests' PipeWire (dbus-run-session)
  sway grim wtype libdecor-0-plugin-1-cairo  # a private headless Wayland compositor, its screenshots and keys
  shellcheck
  nodejs  # the table of player situations' desktop driver (npm ci: its modules)
)
windows=(python3 g++-mingw-w64-x86-64 mingw-w64-tools binutils-mingw-w64-x86-64 wine wine64 zip unzip
  nsis icoutils librsvg2-bin fonts-ipafont-mincho python3-fonttools  # the installer, the icon, resource checks, the label font
  libjpeg-dev)
web=(python3 emscripten chromium python3-fonttools python3-brotli brotli gzip zip librsvg2-bin
  firefox-esr webkit2gtk-driver  # the other two engines: Firefox over WebDriver BiDi, WebKitGTK's driver
  xvfb  # brotli: the precompressed files; xvfb: the headed Chromium of the hidden-tab test
  libjpeg-turbo-progs)  # jpegtran: the pictures re-encoded without loss for the page
deb=(python3 dpkg-dev fakeroot lintian desktop-file-utils appstream file gzip
  libglib2.0-bin)  # gio: the menu entry opened as a desktop opens it

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(linux)
packages=()
for g in "${groups[@]}"; do
  case "$g" in
    linux) packages+=("${linux[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    web) packages+=("${web[@]}") ;;
    deb) packages+=("${deb[@]}") ;;
    all) packages+=("${linux[@]}" "${windows[@]}" "${web[@]}" "${deb[@]}") ;;
    *) echo "install-deps.sh: unknown group $g" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

# One installer at a time: the test suites start in parallel.
exec 9> "${TMPDIR:-/tmp}/quarnel-install-deps.lock"
flock 9

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
