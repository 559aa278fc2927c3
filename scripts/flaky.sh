#!/usr/bin/env bash
# Runs every end-to-end test N times, to find the ones that fail by chance:
# the Linux ones (ctest's label e2e in the Release build), the browser's
# (scripts/test-web.sh without its unit tests) and Wine's
# (scripts/test-windows.sh likewise). Everything is built once, by the first
# pass; in each pass the three run side by side. Prints the failures per
# test and exits non-zero when any run failed. Logs go to
# build-logs/flaky/PASS-PART.log.
#   bash scripts/flaky.sh [N]      (default 10)
# JOBS (default: the core count) is shared by the three parts.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "flaky.sh: N must be a positive number, not '$runs'" >&2; exit 2; }
cpus=${JOBS:-$(nproc)}
[[ $cpus =~ ^[1-9][0-9]*$ ]] || { echo "flaky.sh: JOBS must be a positive number, not '$cpus'" >&2; exit 2; }
share=$(((cpus + 2) / 3))
logs=build-logs/flaky
rm -rf "$logs"
mkdir -p "$logs"
bash scripts/install-deps.sh all

linux() {
  if [ "$1" = 1 ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUARNEL_WERROR=ON >/dev/null
    cmake --build build -j "$share"
  fi
  ctest --test-dir build -L e2e --output-on-failure -j "$share"
}
web() {
  local built=
  [ "$1" = 1 ] || built=1
  JOBS=$share QUARNEL_E2E_ONLY=1 QUARNEL_BUILT=$built bash scripts/test-web.sh
}
windows() {
  local built=
  [ "$1" = 1 ] || built=1
  JOBS=$share QUARNEL_E2E_ONLY=1 QUARNEL_BUILT=$built bash scripts/test-windows.sh
}

# The names of the tests a part's log says failed, one a line; the part's
# own name when it failed before naming any.
failures() {
  local part=$1 log=$2 names
  case $part in
    linux) names=$(sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' "$log") ;;
    # node's TAP: "not ok N - name"; a file's own line when its hooks failed.
    web) names=$(sed -n 's/^[[:space:]]*not ok [0-9]* - \(.*\)/\1/p' "$log") ;;
    # GoogleTest's failed tests, and a Wine script's FAIL line under its step.
    windows) names=$(awk '/^== / { step = substr($0, 4) }
      /^\[  FAILED  \] [^ ]+ \(/ { print $4 }
      /^FAIL: / { print step ": " substr($0, 7, 100) }' "$log") ;;
  esac
  if [ -n "$names" ]; then printf '%s\n' "$names"; else echo "$part (the script, before any test)"; fi
}

declare -A failed_count part_failed
bad_runs=0
start=$SECONDS
for ((pass = 1; pass <= runs; pass++)); do
  declare -A pid_of=()
  for part in linux web windows; do
    ( set -euo pipefail; "$part" "$pass" ) >"$logs/$pass-$part.log" 2>&1 &
    pid_of[$part]=$!
  done
  for part in linux web windows; do
    if wait "${pid_of[$part]}"; then
      echo "pass $pass: $part passed ($((SECONDS - start)) s)"
      continue
    fi
    echo "pass $pass: $part FAILED ($((SECONDS - start)) s), see $logs/$pass-$part.log"
    bad_runs=$((bad_runs + 1))
    part_failed[$part]=$((${part_failed[$part]:-0} + 1))
    while IFS= read -r name; do
      failed_count[$part: $name]=$((${failed_count[$part: $name]:-0} + 1))
    done < <(failures "$part" "$logs/$pass-$part.log")
  done
done

echo "== failed runs of $runs, per part"
for part in linux web windows; do echo "$part: ${part_failed[$part]:-0}"; done
echo "== failures per test"
if [ "$bad_runs" = 0 ]; then
  echo "none"
  exit 0
fi
for name in "${!failed_count[@]}"; do
  echo "${failed_count[$name]} of $runs: $name"
done | sort -t: -k2
exit 1
