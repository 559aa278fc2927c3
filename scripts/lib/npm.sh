# shellcheck shell=bash
# Sourced by the scripts and tests that need the project's npm packages:
#   source scripts/lib/npm.sh
#   npm_ready ROOT    # ROOT/node_modules as package-lock.json says, or 1
# `npm ci` runs only when node_modules is older than the lock file, and
# under a lock: the suites run side by side, and one's npm ci would pull the
# packages from under another's running test.
npm_ready() {
  local root=${1-}
  [ -n "$root" ] || { echo "npm.sh: npm_ready: no directory" >&2; return 1; }
  (
    flock 9
    cd "$root" || exit 1
    [ node_modules/.package-lock.json -nt package-lock.json ] && exit 0
    npm ci --no-audit --no-fund --loglevel=error
  ) 9>"${TMPDIR:-/tmp}/quarnel-npm-$(id -u).lock"
}
