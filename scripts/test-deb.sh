#!/usr/bin/env bash
# Builds the Debian package and checks it the way a player gets it.
#
# As any user: lintian, the menu entry, the AppStream data, the package's
# contents and permissions, the hardening of the program, the icons, the
# manual page and the docs, and that `cmake --install --prefix` gives the same
# tree.
# As root (CI), or through sudo when it needs no password: installs the
# package, plays it as two throwaway players under a private Xvfb, checks the
# launcher's failures, removes the package and checks the players' best
# scores stay. Everything it adds to the machine goes again at the end, also
# when a step fails.
#
#   bash scripts/test-deb.sh                  everything
#   bash scripts/test-deb.sh --installed DEB  only the installed part (root)
#
# The parts are in scripts/deb/: common.sh (the expected layout, the check
# helpers), static.sh, launcher.sh and installed.sh. JOBS (default: the core
# count) sets the package build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

# shellcheck source=scripts/lib/x.sh
source scripts/lib/x.sh
# shellcheck source=scripts/deb/common.sh
source scripts/deb/common.sh
# shellcheck source=scripts/deb/static.sh
source scripts/deb/static.sh
# shellcheck source=scripts/deb/launcher.sh
source scripts/deb/launcher.sh
# shellcheck source=scripts/deb/installed.sh
source scripts/deb/installed.sh
x_trap
x_at_exit deb_cleanup


if [ "${1-}" = --installed ]; then
  [ "$(id -u)" -eq 0 ] || { echo "test-deb.sh: --installed needs root" >&2; exit 1; }
  installed_checks "$2"
else
  bash scripts/package-deb.sh | tee "$tmp/package.log" >&2
  deb=$(tail -n 1 "$tmp/package.log")
  echo "== $deb"
  static_checks "$deb"
  if [ "$(id -u)" -eq 0 ]; then
    installed_checks "$deb"
  elif sudo -n true 2>/dev/null; then
    # Only this part as root, so the tree stays the developer's own.
    code=0
    sudo -n bash "$0" --installed "$deb" || code=$?
    [ "$code" = 0 ] || failures=$((failures + 1))
  else
    echo "== not root and no password-less sudo: the installed part is skipped"
    echo "   (run as root, as CI does, to install, play and remove the package)."
    echo "== the launcher's rules, from the cmake --install tree"
    runas=()
    launcher="$tmp/prefix with space/games/quarnel"
    launcher_checks "$(id -un):" "$tmp/prefix with space/share/games/quarnel"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"

