#!/usr/bin/env bash
# Measures the browser edition in Debian's Chromium: load to first frame on
# this machine and through a 9 Mbit/s, 40 ms line and a 1.6 Mbit/s, 150 ms
# one, the bytes of a first
# visit, and the renderer's CPU in an idle round against an empty page at
# device pixel ratio 1 and 2. A measuring tool: it prints figures and
# asserts nothing.
#   bash scripts/measure-web.sh [seconds]   (default 20)
# JOBS, QUARNEL_WEB_BUILD and QUARNEL_WEB_DIST as for scripts/build-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "measure-web: seconds must be a whole number, not '$seconds'" >&2; exit 2; }
export QUARNEL_WEB_DIST=${QUARNEL_WEB_DIST:-dist}
[[ -f $QUARNEL_WEB_DIST/quarnel-web/index.html ]] || bash scripts/build-web.sh
[[ -d node_modules/playwright-core ]] || npm ci --no-audit --no-fund --loglevel=error
exec node tests/web/measure.mjs "$seconds"
