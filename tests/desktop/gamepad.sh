#!/usr/bin/env bash
# Runs the SDL layer's pad tests (tests/test_sdl_gamepad.cpp) in a private
# Xvfb as a throwaway player.
#   gamepad.sh TESTS [GTEST ARGS...]
set -euo pipefail
tests=$(realpath "$1")
shift
# shellcheck source=scripts/lib/x.sh
source "$(dirname "$0")/../../scripts/lib/x.sh"
work=$(mktemp -d)
x_trap
x_at_exit rm -rf "$work"
x_start "$work/x" || { echo "FAIL: no private X server" >&2; exit 1; }
x_player "$work/player"
SDL_AUDIODRIVER=dummy "$tests" "$@"
