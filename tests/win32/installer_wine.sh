#!/usr/bin/env bash
# The installer and the uninstaller while the game runs, under Wine: the
# installed quarnel.exe is started, then
#   - setup /S and uninstall /S end with exit code 2 and change nothing: no
#     file of the folder (one of them altered first, so a replacement would
#     show), not the shortcut, not the Apps & features entry;
#   - the wizards, in Japanese and in English, ask the player in their
#     language to close the game; Cancel ends with 2 and changes nothing;
#     Retry once the game is closed goes on to the licence page;
# and with the game closed /S installs and uninstalls as before.
#   installer_wine.sh SETUP.exe SCRATCH
# Needs DISPLAY (an X server of the caller's) and WINEPREFIX (a private,
# ready prefix); uses xdotool.
set -euo pipefail
setup=$(realpath "$1")
scratch=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir -p "$scratch"
# shellcheck source=tests/desktop/locales.sh
source "$(dirname "$0")/../desktop/locales.sh" "$scratch/locales"
unset LC_ALL LC_MESSAGES
export LANG=en_US.UTF-8

entry_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnel'
folder() { find "$WINEPREFIX/drive_c/users" -maxdepth 5 -type d -path '*/AppData/Local/Programs/Quarnel' | head -n 1; }
shortcut() { find "$WINEPREFIX/drive_c/users" -name Quarnel.lnk -path '*Start Menu*'; }

# What the installer may touch, as text: every file's checksum, the
# shortcut, the Apps & features entry.
snapshot() {
  (cd "$home" && find . -type f -exec sha256sum {} + | sort)
  shortcut
  timeout 60 wine reg query "$entry_key" 2>/dev/null | tr -d '\r' | sort
}

# A window whose name matches the regular expression, other than the
# window given second, up to 60 s; its id.
window() {
  local id
  for _ in $(seq 600); do
    id=$(timeout 10 xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "${2:-none}" | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# A click first makes the window Wine's foreground one again (another
# program's may have taken it), so the key reaches it.
press() {
  timeout 10 xdotool mousemove --window "$1" 4 4 click 1
  timeout 10 xdotool windowfocus --sync "$1" key "$2"
}
# Waits up to 60 s for a background process to end; its exit code in $code.
ended() {
  local _
  for _ in $(seq 600); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    kill "$1"
    fail "$2 did not end"
  fi
  code=0
  wait "$1" || code=$?
}

echo "installing (/S)"
timeout 120 wine "$setup" /S || fail "a first silent install ended with $?"
home=$(folder)
[ -n "$home" ] && [ -f "$home/quarnel.exe" ] || fail "nothing installed"
# Apps & features shows the folder's size: its files' bytes over 1024, give
# or take a KiB for each file's rounding.
estimated=$(timeout 60 wine reg query "$entry_key" /v EstimatedSize | tr -d '\r' | awk '$1 == "EstimatedSize" { print $3 }')
[[ $estimated =~ ^0x[0-9a-fA-F]+$ ]] || fail "no EstimatedSize in the Apps & features entry"
bytes=$(find "$home" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
files=$(find "$home" -type f | wc -l)
off=$((estimated - bytes / 1024))
[ "${off#-}" -le "$files" ] || fail "EstimatedSize is $((estimated)) KiB for $((bytes / 1024)) KiB of files"
echo "EstimatedSize: $((estimated)) KiB for $bytes bytes in $files files"

# The game must outlive every check below, however slow a busy machine makes
# them (the caller gives the whole script 600 s); it is ended at the last.
(cd "$home" && exec timeout -k 5 900 wine quarnel.exe >/dev/null 2>&1) &
game=$!
trap 'kill "$game" 2>/dev/null || true' EXIT
# A check that finds no running game is not the check it claims to be.
game_runs() { kill -0 "$game" 2>/dev/null || fail "the game ended before $1"; }
game_window=$(window '^Quarnel$') || fail "the installed game shows no window"
# An altered picture: a silent install that went on would put the right one back.
printf 'x' >>"$home/back.jpg"
before=$(snapshot)

code=0
timeout 120 wine "$setup" /S || code=$?
game_runs "setup /S"
[ "$code" = 2 ] || fail "setup /S with the game running ended with $code, not 2"
[ "$(snapshot)" = "$before" ] || fail "setup /S with the game running changed files: $(diff <(echo "$before") <(snapshot))"
echo "setup /S with the game running: exit code 2, nothing changed"

# _?= runs the uninstaller in place, so its exit code is the caller's.
in_place=$(timeout 60 winepath -w "$home" | tr -d '\r') && [[ $in_place == [A-Z]:\\* ]] ||
  fail "winepath gave '$in_place' for the install folder"
code=0
timeout 120 wine "$home/uninstall.exe" /S "_?=$in_place" || code=$?
[ "$code" = 2 ] || fail "uninstall /S with the game running ended with $code, not 2"
[ "$(snapshot)" = "$before" ] || fail "uninstall /S with the game running changed files: $(diff <(echo "$before") <(snapshot))"
echo "uninstall /S with the game running: exit code 2, nothing changed"

# wizard_cancel LANG TITLE PROGRAM [ARG...]: the box comes, titled as the
# installer's windows are in that language; Cancel (Escape) ends with 2.
wizard_cancel() {
  local lang=$1 title=$2 box pid
  shift 2
  LANG=$lang timeout 120 wine "$@" >/dev/null 2>&1 &
  pid=$!
  box=$(window "^$title\$") || fail "$lang: $1 shows no box titled '$title'"
  game_runs "Cancel on $lang: $1's box"
  press "$box" Escape
  ended "$pid" "$lang: $1"
  game_runs "$lang: $1 ended"
  [ "$code" = 2 ] || fail "$lang: Cancel on the box ended $1 with $code, not 2"
  [ "$(snapshot)" = "$before" ] || fail "$lang: $1 changed files after Cancel"
  echo "$lang: $1 asks in a box titled '$title'; Cancel: exit code 2, nothing changed"
}
wizard_cancel ja_JP.UTF-8 'Quarnel セットアップ' "$setup"
wizard_cancel en_US.UTF-8 'Quarnel Setup' "$setup"
wizard_cancel ja_JP.UTF-8 'Quarnel アンインストール' "$home/uninstall.exe" "_?=$in_place"
wizard_cancel en_US.UTF-8 'Quarnel Uninstall' "$home/uninstall.exe" "_?=$in_place"

# Retry while the game still runs asks again; once it is closed, Retry goes
# on to the wizard's first page.
timeout 120 wine "$setup" >/dev/null 2>&1 &
wizard=$!
first=$(window '^Quarnel Setup$') || fail "no box"
press "$first" Return
box=$(window '^Quarnel Setup$' "$first") || fail "Retry with the game running did not ask again"
press "$game_window" alt+F4
ended "$game" "the game"
[ "$code" = 0 ] || fail "the game ended with $code after Alt+F4, not 0"
press "$box" Return
# (Wine names the wizard's window with a space at the end.)
page=$(window '^Quarnel Setup ?$' "$box") || fail "Retry after closing the game did not go on to the wizard"
echo "Retry with the game running asks again; after closing it, the wizard goes on"
# Escape is the wizard's Cancel.
press "$page" Escape
ended "$wizard" "the wizard"
[ "$(snapshot)" = "$before" ] || fail "leaving the wizard changed files"

echo "installing and uninstalling with the game closed (/S)"
timeout 120 wine "$setup" /S || fail "setup /S with the game closed ended with $?"
[ "$(tail -c 1 "$home/back.jpg")" != x ] || fail "setup /S with the game closed did not replace back.jpg"
timeout 120 wine "$home/uninstall.exe" /S || fail "uninstall /S ended with $?"
for _ in $(seq 300); do
  [ -e "$home/quarnel.exe" ] || [ -e "$home/uninstall.exe" ] || break
  sleep 0.1
done
[ ! -e "$home/quarnel.exe" ] && [ ! -e "$home/uninstall.exe" ] || fail "uninstall /S left the program"
[ -z "$(shortcut)" ] || fail "uninstall /S left the shortcut"
rm -rf "$home"
echo "under Wine: the installer and the uninstaller wait for the running game, silent and in the wizard"
