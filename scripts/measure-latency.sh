#!/usr/bin/env bash
# How long after a key press the screen shows it, on every edition, beside a
# floor probe on the same display. Prints one table; asserts nothing; exits
# non-zero only when it could not measure.
#
#   bash scripts/measure-latency.sh [N]     N presses a row (default 60)
#
# For each row: N presses of Space at random phases of the frame tick, and
# for each the time from the key event to the first changed pixel of the
# score (what a knead changes first), "key to screen"; and the game's own
# share, from the frame that took the press (its line in the game's tick
# log, QUARNEL_TICK_LOG_US=1) to those pixels, "tick to screen". A press
# waits 0 to 55 ms for the next tick by the design, so "key to screen" has
# that wait in it and "tick to screen" does not. The probe row is
# bench/present_probe (a window filled and presented every 55 ms): its own
# frame start to its pixels, the least any game presenting that way costs.
#
#   Linux X11      the game in a private Xvfb; presses through XTest; the
#                  score box read back with XGetImage (bench/latency_x.c)
#   Windows        the zip's quarnel.exe under Wine in the same Xvfb
#   Wayland        a private headless sway: presses through wtype, the
#                  score box through grim (bench/latency_wayland.py; coarse:
#                  a screenshot takes milliseconds and wtype's start counts
#                  as part of the key's way)
#   Chromium,      the page over puppeteer-core: a key through CDP / BiDi,
#   Firefox        the canvas read back at every animation frame in the page
#                  (bench/latency_web.mjs)
#
# JOBS (default: the core count) sets the builds' jobs.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$PWD
presses=${1:-60}
[[ $presses =~ ^[1-9][0-9]*$ ]] || { echo "usage: bash scripts/measure-latency.sh [N]" >&2; exit 2; }
jobs=${JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "measure-latency: JOBS must be a positive number" >&2; exit 2; }

bash scripts/install-deps.sh linux windows web
fail() {
  echo "measure-latency: $*" >&2
  exit 1
}
note() { echo "measure-latency: $*" >&2; }

build=$root/build-latency
mkdir -p "$build"
echo "== building (JOBS=$jobs)" >&2
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARNEL_TESTS=OFF -DQUARNEL_BENCHMARKS=OFF &&
    cmake --build "$build" -j "$jobs" --target quarnel quarnel_assets
} >"$build/build.log" 2>&1 || { tail -30 "$build/build.log" >&2; fail "the Linux build failed"; }
# shellcheck disable=SC2046  # pkg-config's words are separate flags
cc -O2 -Wall -Wextra -o "$build/latency_x" bench/latency_x.c $(pkg-config --cflags --libs x11 xtst) ||
  fail "cannot build bench/latency_x.c"
# shellcheck disable=SC2046  # pkg-config's words are separate flags
cc -O2 -Wall -Wextra -o "$build/present_probe" bench/present_probe.c $(pkg-config --cflags --libs sdl2) ||
  fail "cannot build bench/present_probe.c"
JOBS=$jobs bash scripts/build-windows.sh >"$build/windows.log" 2>&1 ||
  { tail -30 "$build/windows.log" >&2; fail "the Windows build failed"; }
JOBS=$jobs bash scripts/build-web.sh >"$build/web.log" 2>&1 ||
  { tail -30 "$build/web.log" >&2; fail "the browser build failed"; }

# shellcheck source=scripts/lib/x.sh
source scripts/lib/x.sh
scratch=$(mktemp -d -t quarnel-latency.XXXXXX)
export WINEDEBUG=-all
x_trap
x_at_exit rm -rf "$scratch"
x_start "$scratch/x" --size 1920x1080
x_player "$scratch"

rows=$scratch/rows
: >"$rows"
# row NAME FILE-OF-KEY-TO-SCREEN-MS FILE-OF-TICK-TO-SCREEN-MS
row() {
  local name=$1 a=$2 b=$3
  touch "$a" "$b"
  printf '%s\t%s\t%s\n' "$name" "$(stats "$a")" "$(stats "$b")" >>"$rows"
}
# "n min median p95 max" of a file of numbers, or "-" for none.
stats() {
  sort -g "$1" | awk '
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "-"; exit }
      p95 = v[int(0.95 * (NR - 1)) + 1]
      printf "%d  %.1f  %.1f  %.1f  %.1f", NR, v[1], v[int((NR - 1) / 2) + 1], p95, v[NR]
    }'
}

# What the presses and the tick log say: key-to-screen in $1.key, the game's
# share in $1.tick. $2: the log's clock is the raw one (Wine).
split_presses() {
  local base=$1 raw=${2:-0}
  awk -v raw="$raw" -v key="$base.key" -v tick="$base.tick" '
    FNR == NR { if ($2 == "frame" && $3 == "kone" && $4 ~ /^us=/) k[++nk] = substr($4, 4) + 0; next }
    $1 == "press" {
      t0 = $2; t1 = $3; t0r = $4
      printf "%.3f\n", (t1 - t0) / 1000 > key
      from = raw ? t0r : t0
      shown = raw ? t1 + (t0r - t0) : t1
      # the first knead drawn after the key was sent
      while (i < nk && k[i + 1] < from) i++
      if (i < nk && k[i + 1] <= shown) printf "%.3f\n", (shown - k[i + 1]) / 1000 > tick
    }' "$base.log" "$base.presses"
}

# The score box in window pixels at scale N: the label's rectangle on the
# stage, which lies at the client area's corner.
score_box() { echo "$((80 * $1)) $((8 * $1)) $((161 * $1)) $((33 * $1))"; }

play_dir() {
  local dir=$1
  mkdir -p "$dir"
  cp "$build"/run/*.jpg "$dir/"
  echo 0 >"$dir/saitoku.dat"
}

linux_row() {
  local scale=$1 base=$scratch/linux$1 pid
  play_dir "$base.play"
  (cd "$base.play" && QUARNEL_TICK_LOG="$base.log" QUARNEL_TICK_LOG_US=1 \
    exec "${x_pdeath[@]}" "$build/run/quarnel" --scale "$scale") 2>"$base.err" &
  pid=$!
  x_wait_window '^Quarnel$' --pid "$pid" || fail "the game's window did not show (scale $scale)"
  x_tool xdotool windowfocus --sync "$X_WINDOW" || true
  # shellcheck disable=SC2046
  "$build/latency_x" press "$X_WINDOW" $(score_box "$scale") "$presses" 7 >"$base.presses" ||
    note "the Linux presses at scale $scale ended early"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  split_presses "$base"
  row "Linux X11, ${scale}x" "$base.key" "$base.tick"
}

probe_row() {
  local scale=$1 base=$scratch/probe$1 pid changes=$((presses * 2))
  "${x_pdeath[@]}" "$build/present_probe" --scale "$scale" --log "$base.log" 0 0 >"$base.err" 2>&1 &
  pid=$!
  x_wait_window '^present probe$' --pid "$pid" || fail "the probe's window did not show"
  # shellcheck disable=SC2046
  "$build/latency_x" watch "$X_WINDOW" $(score_box "$scale") "$changes" >"$base.changes" ||
    note "the probe's watch ended early"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  : >"$base.key"
  awk -v tick="$base.tick" '
    FNR == NR { f[++nf] = $1; next }
    $1 == "change" { while (i < nf && f[i + 1] <= $2) i++; if (i) printf "%.3f\n", ($2 - f[i]) / 1000 > tick }
  ' "$base.log" "$base.changes"
  row "probe, ${scale}x" "$base.key" "$base.tick"
}

wine_row() {
  local base=$scratch/wine pid
  export WINEPREFIX=$scratch/prefix
  mkdir -p "$WINEPREFIX"
  x_at_exit env WINEPREFIX="$WINEPREFIX" timeout 20 wineserver -k
  WINEDLLOVERRIDES="mscoree,mshtml=" timeout 180 wineboot -i >"$scratch/wineboot.log" 2>&1 ||
    { note "wineboot failed: no Windows row"; return 0; }
  (cd "$scratch" && unzip -q -o "$root/dist/quarnel-windows-x86_64.zip")
  [ -f "$scratch/quarnel/saitoku.dat" ] || echo 0 >"$scratch/quarnel/saitoku.dat"
  (cd "$scratch/quarnel" && QUARNEL_TICK_LOG=ticks.txt QUARNEL_TICK_LOG_US=1 \
    exec timeout 600 wine quarnel.exe --scale 1) >"$base.err" 2>&1 &
  pid=$!
  x_wait_window '^Quarnel$' --pid "$pid" --timeout 60 || { note "the Windows window did not show"; return 0; }
  # With no window manager the keyboard goes where the pointer is unless
  # the window is given the focus.
  x_tool xdotool windowfocus --sync "$X_WINDOW" || true
  # shellcheck disable=SC2046
  "$build/latency_x" press "$X_WINDOW" $(score_box 1) "$presses" 7 >"$base.presses" ||
    note "the Windows presses ended early"
  kill "$pid" 2>/dev/null || true
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  wait "$pid" 2>/dev/null || true
  cp "$scratch/quarnel/ticks.txt" "$base.log" 2>/dev/null || true
  [ -s "$base.log" ] || { note "the Windows edition wrote no tick log"; return 0; }
  split_presses "$base" 1
  row "Windows (Wine), 1x" "$base.key" "$base.tick"
}

# Last of the rows: the compositor takes DISPLAY away from the shell.
wayland_row() {
  local base=$scratch/wayland pid x y
  command -v sway >/dev/null || { note "sway is missing: no Wayland row"; return 0; }
  # shellcheck source=scripts/lib/sway.sh
  source scripts/lib/sway.sh
  w_start "$scratch/sway" --size 1280x800 || { note "no Wayland compositor: no Wayland row"; return 0; }
  play_dir "$base.play"
  (cd "$base.play" && QUARNEL_TICK_LOG="$base.log" QUARNEL_TICK_LOG_US=1 \
    exec "${x_pdeath[@]}" "$build/run/quarnel") 2>"$base.err" &
  pid=$!
  if w_wait_window Quarnel --pid "$pid"; then
    x=${W_RECT%%,*}
    y=${W_RECT#*,}
    y=${y%% *}
    python3 bench/latency_wayland.py "$((x + 80)),$((y + 8)) 161x33" "$presses" >"$base.presses" ||
      note "the Wayland presses ended early"
  else
    note "the game's window did not show under Wayland: $(cat "$base.err")"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  w_stop
  [ -s "$base.log" ] && [ -s "$base.presses" ] || return 0
  split_presses "$base"
  row "Linux Wayland, 1x" "$base.key" "$base.tick"
}

# Each engine's page, then its floor: a page that repaints the score box at
# its ticks and does nothing else (latency_web.mjs --probe).
web_rows() {
  local engine probe name base
  for engine in chromium firefox; do
    for probe in "" --probe; do
      if [ -z "$probe" ]; then name="$engine, ratio 1" base=$scratch/$engine
      else name="page probe, $engine" base=$scratch/$engine-probe; fi
      if node bench/latency_web.mjs "$engine" "$presses" ${probe:+"$probe"} >"$base.presses" 2>"$base.err"; then
        awk -v key="$base.key" -v tick="$base.tick" '
          $1 == "press" { printf "%.3f\n", $2 > key; if ($3 != "-") printf "%.3f\n", $3 > tick }
        ' "$base.presses"
        touch "$base.key" "$base.tick"
        row "$name" "$base.key" "$base.tick"
      else
        note "$name: $(tail -3 "$base.err")"
      fi
    done
  done
}

echo "== Linux X11" >&2
linux_row 1
probe_row 1
linux_row 2
probe_row 2
echo "== Windows under Wine" >&2
wine_row
echo "== the page" >&2
web_rows
echo "== Linux Wayland" >&2
wayland_row

echo
echo "Key to screen and tick to screen, ms (n, min, median, 95th percentile, max), $presses presses a row"
printf '%-22s  %-38s  %s\n' "edition" "key to screen" "tick to screen"
while IFS=$'\t' read -r name a b; do
  printf '%-22s  %-38s  %s\n' "$name" "$a" "$b"
done <"$rows"
