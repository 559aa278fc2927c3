#!/usr/bin/env bash
# Measures the browser edition in Debian's Chromium: load to first frame and
# the renderer's CPU in an idle round, against an empty page. A measuring
# tool: it prints figures and asserts nothing.
#   bash scripts/measure-web.sh [seconds]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f dist/quarnel-web/index.html ]] || bash scripts/build-web.sh
[[ -d node_modules/playwright-core ]] || npm ci --no-audit --no-fund --loglevel=error
exec node tests/web/measure.mjs "${1:-20}"
