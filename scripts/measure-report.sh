#!/usr/bin/env bash
# The table scripts/measure.sh prints, from the raw figures it gathered.
#
#   bash scripts/measure-report.sh RESULTS "SOUNDS" TICK_SEGMENTS TITLE
#
# RESULTS holds one figure a line:
#   cpu STATE SOUND WHO CPU PER_SECOND WALL_S   (WHO: game, probe, server; CPU
#                                                in 1/PER_SECOND s)
#   cpu held x1|x2 probe CPU PER_SECOND WALL_S   (the probe with Space held,
#                                                at scale 1 or 2)
#   first SOUND MEDIAN_MS MIN MAX STARTS
#   tick SOUND 0|1 INTERVAL_MS  /  tick SOUND split 0|1 N   (0 the game, 1 the probe)
#   mem SOUND|probe|probe2 VMRSS_KB VMHWM_KB
# SOUNDS names the rows' sound setups in order; "x2" is the game at scale 2
# (no sound device) beside the probe at the same size ("probe2" for its memory).
set -euo pipefail
export LC_ALL=C
if [ $# -ne 4 ] || [ ! -r "$1" ]; then
  echo "usage: bash scripts/measure-report.sh RESULTS \"SOUNDS\" TICK_SEGMENTS TITLE" >&2
  exit 2
fi
results=$1 sounds=$2 tick_segments=$3
echo
echo "$4"
awk -v sounds="$sounds" -v segments="$tick_segments" '
  $1 == "cpu" { k = $2 SUBSEP $3 SUBSEP $4; cpu[k] += $5 / $6; wall[k] += $7; n[k]++ }
  $1 == "first" { first[$2] = $3; fmin[$2] = $4; fmax[$2] = $5; fn[$2] = $6 }
  $1 == "tick" && $3 == "split" { split_n[$2, $4] += $5 }
  $1 == "tick" && $3 != "split" { k = $2 SUBSEP $3; iv[k, ++ni[k]] = $4; tick[$2] = 1 }
  $1 == "mem" { rss[$2] = $3 / 1024; hwm[$2] = $4 / 1024 }
  function pct(k) { return wall[k] > 0 ? 100 * cpu[k] / wall[k] : 0 }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  # Nearest-rank percentile of the intervals of key k (sorted in place).
  function pctl(k, p,   m, i, j, t, r) {
    m = ni[k]
    for (i = 2; i <= m; i++) {
      t = iv[k, i]
      for (j = i - 1; j >= 1 && iv[k, j] > t; j--) iv[k, j + 1] = iv[k, j]
      iv[k, j + 1] = t
    }
    r = int(p / 100 * m + 0.999999)
    if (r < 1) r = 1
    if (r > m) r = m
    return iv[k, r]
  }
  function ticks(s, who,   k) {
    k = s SUBSEP who
    if (ni[k] < 2) return "-"
    return sprintf("%.1f/%.1f", pctl(k, 50), pctl(k, 99))
  }
  function row(what, s, game, server, sum, probe, r1, r2, over) {
    printf "%-23s %-6s %10s %7s %12s %10s %11s %12s  %s\n", what, s, game, server, sum, probe, r1, r2, over
  }
  # A CPU row: the game g, the server v (if measured) and the probe p.
  function cpu_row(what, s, g, v, p, over) {
    if (v in n)
      row(what, s, sprintf("%.2f", pct(g)), sprintf("%.2f", pct(v)),
          sprintf("%.2f", pct(g) + pct(v)), sprintf("%.2f", pct(p)), ratio(pct(g), pct(p)),
          ratio(pct(g) + pct(v), pct(p)), over)
    else
      row(what, s, sprintf("%.2f", pct(g)), "-", sprintf("%.2f", pct(g)),
          sprintf("%.2f", pct(p)), ratio(pct(g), pct(p)), "-", over)
  }
  END {
    ns = split(sounds, S, " ")
    row("measure", "sound", "game", "server", "game+server", "probe", "game/probe", "(g+s)/probe", "measured over")
    split("idle space count finished", T, " ")
    name["idle"] = "CPU % idle round"; name["space"] = "CPU % Space held"
    name["count"] = "CPU % closing count"; name["finished"] = "CPU % finished"
    for (t = 1; t <= 4; t++) for (i = 1; i <= ns; i++) {
      s = S[i]; g = T[t] SUBSEP s SUBSEP "game"; p = T[t] SUBSEP s SUBSEP "probe"
      v = T[t] SUBSEP s SUBSEP "server"
      if (!(g in n)) continue
      cpu_row(name[T[t]], s, g, v, p, sprintf("%d x %.2f s", n[g], wall[g] / n[g]))
      # The same figures against the probe with Space held itself.
      h = "held" SUBSEP (s == "x2" ? "x2" : "x1") SUBSEP "probe"
      if (T[t] == "space" && (h in n))
        cpu_row("CPU % Space, both held", s, g, v, h,
                sprintf("probe: %d x %.2f s of its own", n[h], wall[h] / n[h]))
    }
    for (i = 1; i <= ns; i++) {
      s = S[i]
      if (!(s in rss)) continue
      pr = (s == "x2" && ("probe2" in rss)) ? "probe2" : "probe"
      row("RSS now/peak MB", s, sprintf("%.1f/%.1f", rss[s], hwm[s]), "-", "-",
          sprintf("%.1f/%.1f", rss[pr], hwm[pr]), "-", "-", "VmRSS/VmHWM at the end")
    }
    for (i = 1; i <= ns; i++) {
      s = S[i]
      if (s in first)
        row("exec to first frame ms", s, first[s], "-", "-", "-", "-", "-",
            sprintf("median of %d starts (%s..%s)", fn[s], fmin[s], fmax[s]))
    }
    for (i = 1; i <= ns; i++) {
      s = S[i]
      if (!(s in tick)) continue
      tg = ticks(s, 0); tp = ticks(s, 1)
      row("tick ms median/p99", s, tg, "-", "-", tp, "-", "-",
          sprintf("%d x 2 s of Space: game %d intervals, %.1f..%.1f ms; probe %d, %.1f..%.1f",
                  segments, ni[s, 0], iv[s, 0, 1], iv[s, 0, ni[s, 0]], ni[s, 1], iv[s, 1, 1],
                  iv[s, 1, ni[s, 1]]))
    }
  }' "$results"
cat <<EOF
sound: dummy = SDL_AUDIODRIVER=dummy (SDL's device without output); none = SDL_AUDIODRIVER=none
  (no such driver, so no device); pulse = a private PulseAudio server on a null sink, whose own
  CPU is "server"; x2 = the game at --scale 2 (no sound device), beside the probe at 1106 x 748.
  probe = bench/present_probe.c, measured in the same windows as the game; in "Space, both
  held" the probe had the keyboard, Space held and Enter every 2 s as the game had, in a
  window of its own (at the game's scale).
CPU from the processes' CPU-time clocks (all threads, to the nanosecond); the closing count
  from its 1st to its 40th count tick of each idle round's end. Idle round, count and
  finished: the three games side by side; Space held: one at a time, Enter every 2 s.
Ticks: the score label and the probe's window sampled every 2 ms from the X server; split
  updates within 10 ms count as one frame. Exec to first frame: fork to the life bar and
  stage on screen, polled every 2 ms; one uncounted start first.
EOF
