#!/usr/bin/env bash
# The same fault under Wine in a Japanese and an English locale: the real
# quarnel.exe, started in a folder without saitoku.dat, says so in the
# player's language, naming the file in full, on stderr and in its box, and
# ends with 1 once the box's button is pressed; a bad option likewise.
#   languages_wine.sh GAME_FOLDER SCRATCH
# Needs DISPLAY (an X server of the caller's) and WINEPREFIX (a private,
# ready prefix).
set -euo pipefail
game_folder=$(realpath "$1")
scratch=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir -p "$scratch"
# shellcheck source=tests/desktop/locales.sh
source "$(dirname "$0")/../desktop/locales.sh" "$scratch/locales"
unset LC_ALL LC_MESSAGES

# The Windows name Wine gives a Unix path: the Z: drive, backslashes.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# box_case LANG TITLE LINE: stderr is LINE, a window titled TITLE shows, and
# Return on it ends the game with 1.
box_case() {
  local lang=$1 title=$2 want=$3 dir=$scratch/play-$1 game _ box='' code=0
  rm -rf "$dir"
  cp -r "$game_folder" "$dir"
  rm -f "$dir/saitoku.dat"
  (cd "$dir" && LANG=$lang exec timeout 120 wine quarnel.exe 2>"$dir.err") &
  game=$!
  for _ in $(seq 600); do
    box=$(timeout 10 xdotool search --name "^$title\$" 2>/dev/null | head -n 1) || true
    [ -n "$box" ] && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$box" ] || fail "$lang: no box titled '$title'; stderr: $(cat "$dir.err")"
  want=${want//@PATH@/$(windows_path "$dir")}
  [ "$(tr -d '\r' <"$dir.err")" = "$want" ] || fail "$lang: stderr '$(cat "$dir.err")', not '$want'"
  timeout 10 xdotool windowactivate --sync "$box" key Return 2>/dev/null ||
    timeout 10 xdotool key --window "$box" Return 2>/dev/null
  wait "$game" || code=$?
  [ "$code" = 1 ] || fail "$lang: exit code $code after the box's button, not 1"
}

box_case ja_JP.UTF-8 "Quarnel: エラー" \
  "quarnel: @PATH@\\saitoku.dat: 開けません: 指定されたファイルが見つかりません。0 から始めるには、0 と書いたこのファイルを作ってください。"
box_case en_US.UTF-8 "Quarnel: error" \
  "quarnel: @PATH@\\saitoku.dat: cannot open: The system cannot find the file specified. To start from 0, make it with 0 in it"

# option_case LANG LINE: --scale 9 ends with 2 and LINE first on stderr.
option_case() {
  local code=0
  (cd "$game_folder" && LANG=$1 timeout 120 wine quarnel.exe --scale 9 >/dev/null 2>"$scratch/option.err") || code=$?
  [ "$code" = 2 ] || fail "$1: --scale 9 ended with $code, not 2"
  [ "$(head -n 1 "$scratch/option.err" | tr -d '\r')" = "$2" ] ||
    fail "$1: --scale 9 said '$(head -n 1 "$scratch/option.err")', not '$2'"
}
option_case ja_JP.UTF-8 'quarnel: --scale には 1 から 8 までの整数を指定してください（"9" は使えません）'
option_case en_US.UTF-8 'quarnel: --scale wants a whole number from 1 to 8, not "9"'
echo "under Wine: the same faults in Japanese and in English, the file named in full"
