#!/usr/bin/env bash
# The Japanese manual page as a Japanese player reads it: no troff warning.
#   manual_ja.sh MAN PAGE
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/desktop/locales.sh
source "$(dirname "$0")/locales.sh" "$work/locales"
out=$(LANG=ja_JP.UTF-8 LC_ALL='' MANWIDTH=80 "$1" --warnings -l "$2" 2>&1 >"$work/page") || {
  echo "FAIL: man failed: $out" >&2
  exit 1
}
[ -z "$out" ] || { printf 'FAIL: warnings:\n%s\n' "$out" >&2; exit 1; }
# Shown as Japanese text, not as escapes.
grep -q '最高得点' "$work/page" || { echo "FAIL: the page does not show its Japanese" >&2; exit 1; }
echo "the Japanese manual page reads without warnings"
