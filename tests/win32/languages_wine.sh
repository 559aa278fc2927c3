#!/usr/bin/env bash
# The faults a player meets, under Wine in a Japanese and an English locale:
# for each, the real quarnel.exe says on stderr and in its box, wholly in
# the player's language, what is wrong with which file and what to do, and
# ends with 1 at the box's button; doing what it says then starts the game;
# saitoku.dat is byte for byte as it was. A bad option likewise.
#   languages_wine.sh GAME_FOLDER SCRATCH
# Needs DISPLAY (an X server of the caller's) and WINEPREFIX (a private,
# ready prefix).
set -euo pipefail
game_folder=$(realpath "$1")
scratch=$(realpath -m "$2")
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

# %TEMP%, where Explorer runs a program from inside a zip: Wine 8 puts it in
# the user's folder.
temp=
for user in "$WINEPREFIX"/drive_c/users/*; do
  [ "$(basename "$user")" != Public ] && [ -d "$user/Temp" ] && { temp=$user/Temp; break; }
done
[ -n "$temp" ] || fail "no %TEMP% in $WINEPREFIX"
zip_dir=$temp/Temp1_quarnel-windows-x86_64.zip/quarnel
zip_windows="C:\\users\\$(basename "$(dirname "$temp")")\\Temp\\Temp1_quarnel-windows-x86_64.zip\\quarnel"

# start LANG FOLDER EXE: the game at EXE, started in FOLDER, in the
# background; its stderr in $err, its process in $game.
start() {
  err=$scratch/stderr.txt
  (cd "$2" && LANG=$1 exec timeout 120 wine "$3" 2>"$err") &
  game=$!
}

# window TITLE: the first window named TITLE within 60 s, while the game runs.
window() {
  local id=
  for _ in $(seq 600); do
    id=$(timeout 10 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
  done
  printf '%s' "$id"
}

# press ID KEY: KEY to the window ID, again while the game runs on (Wine
# may let the first keys after a window opens go by); the game's exit code
# in $code.
press() {
  local _
  for _ in 1 2 3 4 5; do
    timeout 10 xdotool windowfocus --sync "$1" key "$2" 2>/dev/null ||
      timeout 10 xdotool key --window "$1" "$2" 2>/dev/null || true
    for _ in $(seq 30); do
      kill -0 "$game" 2>/dev/null || break 2
      sleep 0.1
    done
  done
  code=0
  wait "$game" || code=$?
}

# plays LANG FOLDER EXE WHAT: the game starts and its window opens; Alt+F4
# ends it with 0.
plays() {
  start "$1" "$2" "$3"
  local id
  id=$(window Quarnel)
  [ -n "$id" ] || fail "$1 $4: no game window; stderr: $(tr -d "\0" <"$err")"
  sleep 0.5
  press "$id" alt+F4
  [ "$code" = 0 ] || fail "$1 $4: ended with $code after Alt+F4; stderr: $(tr -d "\0" <"$err")"
}

# The cases: NAME, what puts the fault in place, what the player does on
# reading the message (the English and the Japanese one, with @DIR@ for the
# game's folder, @HERE@ for the one it was started in).
declare -A said
dir=$scratch/quarnel  # a copy of the game, made afresh for each case
here=$dir             # where the game is started
exe=quarnel.exe

fault_utf16_unmarked() { printf '4\0005\0006\000\r\000\n\000' >"$dir/saitoku.dat"; }
fix_utf16_unmarked() { iconv -f UTF-16LE -t UTF-8 <"$dir/saitoku.dat" >"$scratch/plain" && mv "$scratch/plain" "$dir/saitoku.dat"; }
said[en_utf16_unmarked]='@DIR@\saitoku.dat: the file is UTF-16 (little-endian) text without a byte-order mark, which the game cannot read; save it as plain text (in Notepad: Save As, Encoding UTF-8 or ANSI). To start again from 0, delete it or write 0 in it'
said[ja_utf16_unmarked]='@DIR@\saitoku.dat: このファイルはバイトオーダーマークのない UTF-16（リトルエンディアン）のテキストで、ゲームには読めません。普通のテキストとして保存し直してください（メモ帳の「名前を付けて保存」で、文字コードを UTF-8 か ANSI に）。0 からやり直すには、このファイルを消すか、0 と書いてください。'

fault_damaged_picture() { head -c 3000 "$game_folder/back.jpg" >"$dir/back.jpg"; }
fix_damaged_picture() { cp "$game_folder/back.jpg" "$dir/back.jpg"; }
said[en_damaged_picture]="@DIR@\\back.jpg: cannot load the picture: the picture is damaged. Extract the game's zip again, or install it again"
said[ja_damaged_picture]='@DIR@\back.jpg: 画像を読み込めません: 画像が壊れています。ゲームの zip をもう一度展開するか、インストールし直してください。'

fault_missing_picture() { rm "$dir/neko2.jpg"; }
fix_missing_picture() { cp "$game_folder/neko2.jpg" "$dir/neko2.jpg"; }
said[en_missing_picture]="@DIR@\\neko2.jpg: cannot load the picture: the file is missing. Extract the game's zip again, or install it again"
said[ja_missing_picture]='@DIR@\neko2.jpg: 画像を読み込めません: ファイルがありません。ゲームの zip をもう一度展開するか、インストールし直してください。'

fault_other_folder() { here=$scratch/elsewhere && mkdir -p "$here" && exe=$dir/quarnel.exe; }
fix_other_folder() { here=$dir; }
said[en_other_folder]='@HERE@\neko1.jpg: not found. The game looks for its files in the folder it is started in, @HERE@, not in its own folder, @DIR@. Start quarnel.exe in its own folder: double-click it there, or use its Start-menu entry.'
said[ja_other_folder]='@HERE@\neko1.jpg: 見つかりません。ゲームは自分のファイルを、自分のフォルダー @DIR@ ではなく、起動されたフォルダー @HERE@ で探します。quarnel.exe は自分のフォルダーで起動してください。そこでダブルクリックするか、スタート メニューの項目から起動します。'

# Explorer runs the program alone from a folder under %TEMP% named after
# the zip; extracting it puts every file together.
fault_inside_zip() { rm -rf "$(dirname "$zip_dir")" && mkdir -p "$zip_dir" && cp "$dir/quarnel.exe" "$zip_dir/" && here=$zip_dir; }
fix_inside_zip() { rm -rf "$(dirname "$zip_dir")" && here=$dir; }
said[en_inside_zip]="$zip_windows\\neko1.jpg: not found. quarnel.exe seems to run from inside a zip file, without the files beside it ($zip_windows). Extract the zip first (right-click it, Extract All), then start quarnel.exe in the extracted folder."
said[ja_inside_zip]="$zip_windows\\neko1.jpg: 見つかりません。quarnel.exe は zip ファイルの中から、そばのファイルなしで動いているようです（$zip_windows）。先に zip を展開し（右クリックして「すべて展開」）、展開したフォルダーの quarnel.exe を起動してください。"

fault_score_folder() { rm "$dir/saitoku.dat" && mkdir "$dir/saitoku.dat"; }
fix_score_folder() { mv "$dir/saitoku.dat" "$dir/saitoku.dat.old"; }
said[en_score_folder]='@DIR@\saitoku.dat: is a directory. It must be a file: to start again from 0, move or rename that folder, and the game makes a new saitoku.dat holding 0'
said[ja_score_folder]='@DIR@\saitoku.dat: ディレクトリです。ここにはファイルが要ります。0 からやり直すには、このフォルダーを移すか名前を変えてください。ゲームが 0 と書いた新しい saitoku.dat を作ります。'

# What is in saitoku.dat's place, to compare: its bytes, or a folder's mark.
score_state() {
  if [ -d "$dir/saitoku.dat" ]; then echo "folder: $(ls -A "$dir/saitoku.dat")"; else od -An -tx1 "$dir/saitoku.dat" 2>/dev/null || echo none; fi
}

fault_case() {
  local lang=$1 case=$2 title=$3 want box before
  rm -rf "$dir" "$scratch/elsewhere"
  cp -r "$game_folder" "$dir"
  printf '12345\n' >"$dir/saitoku.dat"
  here=$dir exe=quarnel.exe
  "fault_$case"
  before=$(score_state)
  local var=${lang%%_*}_$case
  want="quarnel: ${said[$var]}"
  want=${want//@DIR@/$(windows_path "$dir")}
  want=${want//@HERE@/$(windows_path "$here")}
  start "$lang" "$here" "$exe"
  box=$(window "$title")
  [ -n "$box" ] || fail "$lang $case: no box titled '$title'; stderr: $(tr -d "\0" <"$err")"
  [ "$(tr -d '\r' <"$err")" = "$want" ] || fail "$lang $case: stderr
  '$(tr -d '\r' <"$err")', not
  '$want'"
  [ -z "$(timeout 10 xdotool search --onlyvisible --name '^Quarnel$' 2>/dev/null)" ] ||
    fail "$lang $case: the game window showed"
  press "$box" Return
  [ "$code" = 1 ] || fail "$lang $case: exit code $code after the box's button, not 1"
  [ "$(score_state)" = "$before" ] || fail "$lang $case: saitoku.dat changed: $(score_state)"
  [ ! -e "$here/saitoku.dat" ] || [ "$here" = "$dir" ] || fail "$lang $case: a saitoku.dat made in $here"
  "fix_$case"
  # As it was, or, where the fix left none, one the game made holding 0.
  before=$(score_state)
  [ "$before" != none ] || before=$(printf '0\n' | od -An -tx1)
  plays "$lang" "$here" quarnel.exe "$case, done as told"
  [ "$(score_state)" = "$before" ] || fail "$lang $case: saitoku.dat after the fix: $(score_state)"
  echo "$lang $case: says what to do, in one language; done, the game starts"
}

# Nothing to say: the game just plays, and leaves the score as it was.
plays_case() {
  local lang=$1 case=$2 content=$3 after=$4
  rm -rf "$dir"
  cp -r "$game_folder" "$dir"
  rm -f "$dir/saitoku.dat"
  [ "$content" = none ] || printf "$content" >"$dir/saitoku.dat"
  plays "$lang" "$dir" quarnel.exe "$case"
  [ "$(od -An -tx1 "$dir/saitoku.dat")" = "$(printf "$after" | od -An -tx1)" ] ||
    fail "$lang $case: saitoku.dat holds $(od -An -c "$dir/saitoku.dat")"
  echo "$lang $case: plays; saitoku.dat as it should be"
}

for lang in ja_JP.UTF-8 en_US.UTF-8; do
  title="Quarnel: error"
  [ "$lang" = ja_JP.UTF-8 ] && title="Quarnel: エラー"
  for case in utf16_unmarked damaged_picture missing_picture other_folder inside_zip score_folder; do
    fault_case "$lang" "$case" "$title"
  done
  # Windows PowerShell 5.1's `>`: UTF-16 with its mark, read as it is.
  plays_case "$lang" utf16_with_bom '\377\3761\0002\0003\0004\0005\000\r\000\n\000' '\377\3761\0002\0003\0004\0005\000\r\000\n\000'
  # None yet (a fresh zip, an update's folder before the first start): 0.
  plays_case "$lang" no_score_file none '0\n'
done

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
echo "under Wine: every fault in Japanese and in English, the file named in full, the advice works"
