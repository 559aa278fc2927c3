#!/usr/bin/env bash
# Measures the browser edition in Debian's Chromium: load to first frame on
# this machine and through a 9 Mbit/s, 40 ms line and a 1.6 Mbit/s, 150 ms
# one, the bytes of a first visit, and the renderer's CPU in an idle round
# against an empty page at device pixel ratio 1 and 2: the median of ROUNDS
# rounds (default 5), since the random strikes make one round's figure
# swing. Then, in Chromium and Firefox ESR in windows on a private Xvfb, the
# cues heard at a private PulseAudio null sink's monitor against the cues
# the page asked for, over 12 holds of Space (tests/web/measure_cues.mjs).
# A measuring tool: it prints figures and asserts nothing.
#   bash scripts/measure-web.sh [seconds]   (default 20)
#   bash scripts/measure-web.sh SECONDS cues   (the cues only)
# JOBS, QUARNEL_WEB_BUILD and QUARNEL_WEB_DIST as for scripts/build-web.sh.
# The cues need Xvfb, pulseaudio, pulseaudio-utils and firefox-esr (bash
# scripts/install-deps.sh web, linux).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
only=${2:-all}
rounds=${ROUNDS:-5}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "measure-web: seconds must be a whole number, not '$seconds'" >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "measure-web: ROUNDS must be a whole number, not '$rounds'" >&2; exit 2; }
[[ $only = all || $only = cues ]] || { echo "measure-web: the second word may only be 'cues', not '$only'" >&2; exit 2; }
export QUARNEL_WEB_DIST=${QUARNEL_WEB_DIST:-dist}
[[ -f $QUARNEL_WEB_DIST/quarnel-web/index.html ]] || bash scripts/build-web.sh
[[ -d node_modules/playwright-core && -d node_modules/puppeteer-core ]] || npm ci --no-audit --no-fund --loglevel=error
[[ $only = cues ]] || node tests/web/measure.mjs "$seconds" "$rounds"

# The browsers in real windows on a private screen, as players have them
# (headless ones rest and wake their sound differently).
source scripts/lib/x.sh
source scripts/lib/pulse.sh
scratch=$(mktemp -d)
x_at_exit rm -rf "$scratch"
x_at_exit pulse_stop
x_trap
x_start "$scratch/x" --size 1280x1024
pulse_start "$scratch/pulse"
QUARNEL_MONITOR=$PULSE_MONITOR node tests/web/measure_cues.mjs chromium firefox
