#!/usr/bin/env bash
# Builds everything and runs every test. Independent suites run side by side,
# each into its own log under build-logs/; a summary at the end names the
# suites that failed, and their logs are printed.
#
#   Linux (gcc, Release, -Werror): unit, platform and end-to-end tests in
#     Xvfb (under openbox where window decorations matter), the artwork's
#     contrast check; then a short frame benchmark run
#   clang (-Werror): the same build, unit tests
#   sanitizers: AddressSanitizer and UndefinedBehaviorSanitizer, unit and
#     platform tests
#   core without a platform: the core and its unit tests configured with
#     QUARNEL_PLATFORM=none
#   format: clang-format --dry-run -Werror on every C++ file, shellcheck -S
#     warning on every shell script
#   windows: the core's unit tests cross-built with mingw-w64 under Wine, the
#     native Windows build and its end-to-end tests under Wine in Xvfb
#   web: the core's unit tests as wasm under node, the browser edition in
#     headless Chromium
#   deb: the Debian package built, checked by lintian, installed and played
#   fuzz: each libFuzzer target for 30 s
#   soak: 2 minutes of random keys on the sanitizer build
#
# JOBS (default: the core count) is shared out: the suites running at once
# get about JOBS / suites-at-once each (rounded up), as their JOBS and as
# cmake --build -j and ctest -j; the package's suite, alone, gets all. Every
# ctest test must have a TIMEOUT (tests/check_timeouts.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh all

cpus=${JOBS:-$(nproc)}
[[ $cpus =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: JOBS must be a positive number, not '$cpus'" >&2; exit 2; }
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"
werror=(-DQUARNEL_WERROR=ON)

# A test without a TIMEOUT fails its suite before anything runs.
timeouts() { cmake -DCTEST="$(command -v ctest)" -DDIR="$1" -P tests/check_timeouts.cmake; }
# The layering check names every file that breaks the rule: SDL planted in two
# files of a scratch copy and an upward include in a third, all must be named.
layers_planted() {
  local copy out
  copy=$(mktemp -d)
  cp -r game ui os text platform main.cpp "$copy/"
  sed -i '1i #include <SDL.h>' "$copy/game/form1.cpp" "$copy/game/strike.cpp"
  sed -i '1i #include "ui/messages.h"' "$copy/os/posix.cpp"
  if out=$(cmake -DROOT="$copy" -P tests/check_layers.cmake 2>&1); then
    rm -rf "$copy"
    echo "check_layers.cmake passed a tree with SDL in game/" >&2
    return 1
  fi
  rm -rf "$copy"
  if ! grep -q 'game/form1.cpp' <<<"$out" || ! grep -q 'game/strike.cpp' <<<"$out" ||
    ! grep -q 'os/posix.cpp' <<<"$out"; then
    echo "check_layers.cmake did not name every planted file:" >&2
    echo "$out" >&2
    return 1
  fi
  echo "check_layers.cmake names every planted file"
}

linux() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${werror[@]}" >/dev/null
  cmake --build build -j "$JOBS"
  timeouts build
  ctest --test-dir build --output-on-failure -j "$JOBS"
  bash scripts/bench.sh 0.2
}
clang() {
  CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release "${werror[@]}" \
    -DQUARNEL_BENCHMARKS=OFF >/dev/null
  cmake --build build-clang -j "$JOBS"
  timeouts build-clang
  ctest --test-dir build-clang --output-on-failure -j "$JOBS" -L unit
}
sanitizers() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON -DQUARNEL_BENCHMARKS=OFF \
    "${werror[@]}" >/dev/null
  cmake --build build-asan -j "$JOBS"
  timeouts build-asan
  ctest --test-dir build-asan --output-on-failure -j "$JOBS"
}
core() {
  cmake -S . -B build-core -DQUARNEL_PLATFORM=none -DQUARNEL_ASSETS=OFF -DQUARNEL_BENCHMARKS=OFF \
    "${werror[@]}" >/dev/null
  cmake --build build-core -j "$JOBS"
  timeouts build-core
  ctest --test-dir build-core --output-on-failure -j "$JOBS"
  layers_planted
}
format() {
  git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run -Werror
  shell_scripts | xargs shellcheck -x -S warning
  echo "shellcheck: $(shell_scripts | wc -l) scripts clean"
}
# Every shell script in the tree: the *.sh files and any other file that
# starts with a shell's #! line (.ci/run, the quarnel command's template).
shell_scripts() {
  local f
  git ls-files | while IFS= read -r f; do
    if [[ $f == *.sh ]] || { [ -f "$f" ] && head -n 1 "$f" | grep -qE '^#!.*[/ ](ba)?sh$'; }; then
      echo "$f"
    fi
  done
}
windows() { bash scripts/test-windows.sh; }
web() { bash scripts/test-web.sh; }
deb() { bash scripts/test-deb.sh; }
fuzz() { bash scripts/fuzz.sh 30; }
soak() { bash scripts/soak.sh 2; }

# The package's suite plays a whole round and expects its exact score: it
# runs last, when no other suite's X server or key sender is about.
suites=(format core clang linux sanitizers windows web fuzz soak deb)
# With few cores the timing-sensitive end-to-end suites get the machine to
# themselves: two suites at a time.
parallel=$(( cpus >= 8 ? ${#suites[@]} - 1 : 2 ))

declare -A pid_of
failed=()
running=0
start=$SECONDS
wait_one() {
  local done_pid name
  wait -n -p done_pid || true
  for name in "${!pid_of[@]}"; do
    if [ "${pid_of[$name]}" = "$done_pid" ]; then
      wait "$done_pid" && echo "passed: $name ($((SECONDS - start)) s)" ||
        { echo "FAILED: $name ($((SECONDS - start)) s)"; failed+=("$name"); }
      unset "pid_of[$name]"
    fi
  done
  running=$((running - 1))
}
for s in "${suites[@]}"; do
  [ "$s" = deb ] && while [ "$running" -gt 0 ]; do wait_one; done
  while [ "$running" -ge "$parallel" ]; do wait_one; done
  # Each suite running at once gets its share of the cores, rounded up so
  # none lies idle; deb runs alone.
  share=$(((cpus + parallel - 1) / parallel))
  [ "$s" != deb ] || share=$cpus
  echo "started: $s (JOBS=$share)"
  ( set -euo pipefail; export JOBS=$share; "$s" ) > "$logs/$s.log" 2>&1 &
  pid_of[$s]=$!
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do wait_one; done

for s in "${failed[@]}"; do
  echo "================ $s (tail of $logs/$s.log)"
  tail -n 80 "$logs/$s.log"
done
echo "every suite: $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
grep -h '^frame ' "$logs/linux.log" || true
