#!/usr/bin/env bash
# The same faults in a Japanese and an English locale, from the real
# program in a private Xvfb and from the quarnel command: each message in
# one language, naming the file by its full path.
#   languages.sh PROGRAM PICTURE_DIR LAUNCHER_IN
# LAUNCHER_IN is the quarnel command as the build makes it, translations in.
set -euo pipefail
launcher_in=$(realpath "$3")
# shellcheck source=tests/desktop/play_dir.sh
source "$(dirname "$0")/play_dir.sh" "$1" "$2"
# shellcheck source=tests/desktop/locales.sh
source "$(dirname "$0")/locales.sh" "$work/locales"
unset LC_ALL LC_MESSAGES

# in_lang LANG COMMAND...: COMMAND with the player's language LANG.
in_lang() {
  local lang=$1
  shift
  env LANG="$lang" "$@"
}

# box_case LANG TITLE LINE: the game ends at start with exactly LINE on
# stderr and a box titled TITLE, and code 1 once its button is pressed.
box_case() {
  local lang=$1 title=$2 want=$3 code=0
  (cd "$play" && exec env LANG="$lang" "$program" 2>"$work/stderr") &
  game=$!
  x_kill_at_exit "$game"
  wait_box_titled "$title" || fail "$lang: no box titled '$title'; stderr: $(cat "$work/stderr")"
  [ "$(cat "$work/stderr")" = "$want" ] ||
    fail "$lang: stderr '$(cat "$work/stderr")', not '$want'"
  x_tool xdotool windowfocus --sync "$box" key Return
  (sleep 10 && kill -KILL "$game" 2>/dev/null) &
  local watchdog=$!
  wait "$game" || code=$?
  kill "$watchdog" 2>/dev/null || true
  [ "$code" = 1 ] || fail "$lang: exit code $code after the box's button, not 1"
}

ja=ja_JP.UTF-8
en=en_US.UTF-8

# --- The game's own messages --------------------------------------------------
fresh_play
rm "$play/saitoku.dat"
box_case "$ja" "Quarnel: エラー" \
  "quarnel: $play/saitoku.dat: 開けません: そのようなファイルやディレクトリはありません。0 から始めるには、0 と書いたこのファイルを作ってください。"
box_case "$en" "Quarnel: error" \
  "quarnel: $play/saitoku.dat: cannot open: No such file or directory. To start from 0, make it with 0 in it"
printf 'abc\n' >"$play/saitoku.dat"
box_case "$ja" "Quarnel: エラー" \
  "quarnel: $play/saitoku.dat: \"abc\" は整数ではありません。0 からやり直すには、このファイルを消すか、0 と書いてください。"
box_case "$en" "Quarnel: error" \
  "quarnel: $play/saitoku.dat: \"abc\" is not a whole number. To start again from 0, delete it or write 0 in it"
# LC_ALL first, then LC_MESSAGES, then LANG.
printf 'abc\n' >"$play/saitoku.dat"
(cd "$play" && LANG=$en LC_MESSAGES=$ja timeout 20 "$program" --scale 0 2>"$work/stderr") || true
[ "$(head -n 1 "$work/stderr")" = 'quarnel: --scale には 1 から 8 までの整数を指定してください（"0" は使えません）' ] ||
  fail "LC_MESSAGES=ja over LANG=en: $(head -n 1 "$work/stderr")"
(cd "$play" && LANG=$ja LC_MESSAGES=$ja LC_ALL=$en timeout 20 "$program" --scale 0 2>"$work/stderr") || true
[ "$(head -n 1 "$work/stderr")" = 'quarnel: --scale wants a whole number from 1 to 8, not "0"' ] ||
  fail "LC_ALL=en over the others: $(head -n 1 "$work/stderr")"
# LANGUAGE, a list, before them, unless the locale is C (as gettext has it).
# ENV... | the first line --scale 0 gives.
scale_ja='quarnel: --scale には 1 から 8 までの整数を指定してください（"0" は使えません）'
scale_en='quarnel: --scale wants a whole number from 1 to 8, not "0"'
language_cases=(
  "LANGUAGE=ja LANG=$en|$scale_ja"
  "LANGUAGE=fr:ja:en LC_ALL=$en|$scale_ja"
  "LANGUAGE=en LANG=$ja|$scale_en"
  "LANGUAGE=ja LANG=C.UTF-8|$scale_ja"
  "LANGUAGE=ja LANG=C|$scale_en"
  "LANGUAGE=ja|$scale_en"
  "LANGUAGE=fr LANG=$ja|$scale_ja"
)
for c in "${language_cases[@]}"; do
  # shellcheck disable=SC2086 # the assignments are words
  (cd "$play" && env -u LANG ${c%%|*} timeout 20 "$program" --scale 0 2>"$work/stderr") || true
  [ "$(head -n 1 "$work/stderr")" = "${c#*|}" ] || fail "${c%%|*}: $(head -n 1 "$work/stderr")"
done
for lang in "$ja" "$en"; do
  in_lang "$lang" timeout 20 "$program" --help >"$work/help.$lang"
done
in_lang "$en" timeout 20 "$program" -h >"$work/help.short" || fail "-h ended with $?"
cmp -s "$work/help.short" "$work/help.$en" || fail "-h does not print the --help text"
[ "$(head -n 1 "$work/help.$ja")" = '使い方: quarnel [--scale N] [--help] [--version]' ] ||
  fail "Japanese --help: $(head -n 1 "$work/help.$ja")"
[ "$(head -n 1 "$work/help.$en")" = 'Usage: quarnel [--scale N] [--help] [--version]' ] ||
  fail "English --help: $(head -n 1 "$work/help.$en")"
# No English word in the Japanese help but the names of keys, files and
# options, and no Japanese in the English one.
if sed -e 's/quarnel\|saitoku\.dat\|neko[12]\.jpg\|back\.jpg\|[a-z]*\.wav//g' \
  -e 's/--scale N\|--help\|--version\|Enter\|Start\|XDG_DATA_HOME\|\.local\/share//g' \
  "$work/help.$ja" | grep -q '[A-Za-z]\{3,\}'; then
  fail "English words in the Japanese --help: $(grep '[A-Za-z]\{3,\}' "$work/help.$ja" | head -3)"
fi
if LC_ALL=C grep -q $'[\x80-\xff]' "$work/help.$en"; then
  fail "non-English text in the English --help"
fi
echo "the game: the same faults in Japanese and in English, the file named in full"

# --- The quarnel command --------------------------------------------------------
sed -e "s#@QUARNEL_SH_PROGRAM@#$program#" -e "s#@QUARNEL_SH_PICTURES@#$pictures#" \
  "$launcher_in" >"$work/launcher"
printf 'not a directory\n' >"$work/file"
# launcher_case WHAT JA EN ENV...: the quarnel command, run with ENV, ends
# with 1 and the line JA in Japanese, EN in English.
launcher_case() {
  local what=$1 want_ja=$2 want_en=$3 lang want code
  shift 3
  for lang in "$ja" "$en"; do
    want=$want_en
    [ "$lang" = "$en" ] || want=$want_ja
    code=0
    env "$@" LANG="$lang" sh "$work/launcher" 2>"$work/err" || code=$?
    [ "$code" = 1 ] || fail "$lang: the quarnel command $what ended with $code, not 1"
    [ "$(cat "$work/err")" = "$want" ] || fail "$lang: the quarnel command $what: $(cat "$work/err")"
  done
}
launcher_case "under a file" \
  "quarnel: データのディレクトリ $work/file/quarnel を作れません: ディレクトリではありません" \
  "quarnel: cannot create the data directory $work/file/quarnel: Not a directory" \
  XDG_DATA_HOME="$work/file"
launcher_case "without HOME" \
  "quarnel: HOME が設定されていないので、最高得点を置く場所がありません" \
  "quarnel: HOME is not set, so there is no place for your best score" \
  -u HOME -u XDG_DATA_HOME
# A path with the placeholder's own shape is shown as it is.
mkdir -p "$work/{dir}"
printf 'x\n' >"$work/{dir}/f"
env XDG_DATA_HOME="$work/{dir}/f" LANG="$ja" sh "$work/launcher" 2>"$work/err" || true
[ "$(cat "$work/err")" = "quarnel: データのディレクトリ $work/{dir}/f/quarnel を作れません: ディレクトリではありません" ] ||
  fail "a path holding {dir}: $(cat "$work/err")"
# LANGUAGE counts in the command as in the game.
for c in "${language_cases[@]}"; do
  want_line="quarnel: cannot create the data directory $work/file/quarnel: Not a directory"
  [ "${c#*|}" = "$scale_en" ] ||
    want_line="quarnel: データのディレクトリ $work/file/quarnel を作れません: ディレクトリではありません"
  # shellcheck disable=SC2086 # the assignments are words
  env -u LANG ${c%%|*} XDG_DATA_HOME="$work/file" sh "$work/launcher" 2>"$work/err" || true
  [ "$(cat "$work/err")" = "$want_line" ] || fail "the quarnel command, ${c%%|*}: $(cat "$work/err")"
done
# -h is --help, and like it makes nothing for the player.
out=$(env -u HOME -u XDG_DATA_HOME LANG="$en" sh "$work/launcher" -h) ||
  fail "the quarnel command -h ended with $?"
[ "$(head -n 1 <<<"$out")" = 'Usage: quarnel [--scale N] [--help] [--version]' ] ||
  fail "the quarnel command -h: $(head -n 1 <<<"$out")"

# A full disk at the first start: a tiny tmpfs, filled, in a mount
# namespace of its own. No saitoku.dat is left, not even an empty one, and
# the cause is named.
if unshare --map-root-user --mount true 2>/dev/null; then
  mkdir -p "$work/full"
  for lang in "$ja" "$en"; do
    code=0
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare --map-root-user --mount sh -c '
      mount -t tmpfs -o size=64k,mode=0755 quarnel-full "$1" || exit 99
      dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null
      code=0
      env XDG_DATA_HOME="$1" LANG="$2" sh "$3" 2>"$4/err" || code=$?
      ls -A "$1/quarnel" >"$4/left" 2>&1
      exit "$code"' sh "$work/full" "$lang" "$work/launcher" "$work" || code=$?
    [ "$code" != 99 ] || fail "cannot mount a tmpfs in a mount namespace"
    [ "$code" = 1 ] || fail "$lang: on a full disk the quarnel command ended with $code, not 1"
    if [ "$lang" = "$ja" ]; then
      want_line="quarnel: $work/full/quarnel/saitoku.dat に書き込めません: ディスクに空きがありません"
    else
      want_line="quarnel: cannot write $work/full/quarnel/saitoku.dat: No space left on device"
    fi
    [ "$(cat "$work/err")" = "$want_line" ] || fail "$lang: on a full disk: $(cat "$work/err")"
    [ "$(cat "$work/left")" = "$(printf '%s\n' back.jpg neko1.jpg neko2.jpg)" ] ||
      fail "$lang: on a full disk the data directory holds: $(cat "$work/left")"
  done
  echo "the quarnel command: a full disk leaves no best score and says so"
else
  echo "no mount namespace to be had (unshare --map-root-user --mount): the full disk is not tried"
fi
echo "the quarnel command: its messages in Japanese and in English"
