# shellcheck shell=bash disable=SC2154  # common.sh and test-deb.sh set the shared names
# Sourced by scripts/test-deb.sh: the installed package, played (root):
# installed_checks DEB. Needs build-deb/print_layout, built with the package.

added_users=()
started=()
installed_by_us=0

# Run on the way out (x_at_exit), before the X server goes.
deb_cleanup() {
  local pid
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$installed_by_us" = 1 ] && dpkg-query -W -f='${Status}' quarnel 2>/dev/null | grep -q 'ok installed'; then
    dpkg -r quarnel >/dev/null 2>&1 || true
  fi
  local u
  for u in "${added_users[@]}"; do
    userdel "$u" 2>/dev/null || true
    groupdel "$u" 2>/dev/null || true
  done
  rm -rf "$tmp"
  # Screenshots made through sudo belong to the developer.
  [ -z "${SUDO_UID-}" ] || chown -R "$SUDO_UID:${SUDO_GID-}" "$results" 2>/dev/null || true
}

add_player() {
  local name=$1
  useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --user-group "$name"
  added_users+=("$name")
}
as_player() {
  local name=$1
  runas=(setpriv "--reuid=$(id -u "$name")" "--regid=$(id -g "$name")" --clear-groups --)
}

# Starts the game through the installed launcher as player $1 with the
# environment in the rest, from a directory that has nothing to do with it.
game_pid=
start_game() {
  local name=$1
  shift
  as_player "$name"
  (cd "$tmp/elsewhere" && exec "${runas[@]}" env -i PATH=/usr/bin:/bin "DISPLAY=$DISPLAY" \
    SDL_AUDIODRIVER=dummy LANG=C.UTF-8 "$@" /usr/games/quarnel) \
    >"$tmp/game.out" 2>"$tmp/game.err" </dev/null &
  game_pid=$!
  started+=("$game_pid")
}
window=
wait_window() {
  x_wait_window '^Quarnel$' --pid "$game_pid" --timeout 10 || return 1
  window=$X_WINDOW
}
stop_game() {
  kill -TERM "$game_pid" 2>/dev/null || true
  local code=0
  wait "$game_pid" 2>/dev/null || code=$?
  game_exit=$code
  local left=() pid
  for pid in "${started[@]}"; do [ "$pid" = "$game_pid" ] || left+=("$pid"); done
  started=("${left[@]}")
}
screenshot() {
  x_tool xwd -root -silent | "$im_convert" xwd:- "png:$1"
}

# How many pixels of the window's stage differ from picture $2 (both with the
# shown labels painted over) by more than two JPEG decoders might.
label_mask=()
stage_diff() {
  local shot=$1 want=$2 x y info
  info=$(x_tool xwininfo -id "$window") || true
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  if [ -z "$x" ] || [ -z "$y" ]; then
    echo -1
    return
  fi
  "$im_convert" "$shot" -crop "$stage_size+$x+$y" +repage "${label_mask[@]}" "$tmp/got.png"
  "$im_convert" "$want" "${label_mask[@]}" "$tmp/want.png"
  local n
  n=$("$im_compare" -metric AE -fuzz 2% "$tmp/got.png" "$tmp/want.png" null: 2>&1) || true
  if [[ $n =~ ^[0-9.e+]+$ ]]; then printf '%.0f\n' "$n"; else echo -1; fi
}

installed_checks() {
  local deb=$1
  if dpkg-query -W -f='${Status}' quarnel 2>/dev/null | grep -q 'ok installed'; then
    echo "quarnel is installed already; remove it first (apt-get remove quarnel) so the test"
    echo "leaves the machine as it found it. Skipping the installed part."
    bad "the installed part ran"
    return
  fi
  echo "== install"
  local p1=qtest1-$$ p2=qtest2-$$
  add_player "$p1"
  add_player "$p2"
  mkdir -p "$tmp/elsewhere"
  installed_by_us=1
  check "apt-get installs the package" logged \
    env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$(realpath "$deb")"
  check "the launcher is /usr/games/quarnel" test -x /usr/games/quarnel
  as_player "$p1"
  check "'quarnel' is found on a player's PATH" \
    test "$(cd / && "${runas[@]}" env -i HOME=/nonexistent sh -lc 'command -v quarnel' 2>/dev/null)" = /usr/games/quarnel
  check "the installed menu entry starts the game with /usr/games off the PATH" \
    menu_entry_starts /usr/share/applications/quarnel.desktop

  # The stage size and the moto frame's pieces as the game has them.
  local layout=$repo/build-deb/print_layout stage_size moto_pieces
  read_layout "$layout" || {
    bad "the sprite layout could be read from $layout"
    return
  }
  x_start "$tmp/x" || {
    bad "a private X server starts"
    return
  }
  local _
  while read -r x y w h; do
    [ -n "$x" ] && label_mask+=(-fill magenta -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))")
  done <<<"$shown_labels"

  echo "== first player: a whole round"
  local home1="$tmp/home1/-it's a \"home\""$'\n''two'
  mkdir -p -- "$home1"
  chown -R "$p1:" "$tmp/home1"
  local data1=$home1/.local/share/quarnel
  start_game "$p1" "HOME=$home1"
  if wait_window; then ok "the window \"Quarnel\" opens"; else
    bad "the window \"Quarnel\" opens"
    sed 's/^/     /' "$tmp/game.err"
  fi
  local exe cwd
  exe=$(readlink "/proc/$game_pid/exe" 2>/dev/null || true)
  cwd=$(readlink "/proc/$game_pid/cwd" 2>/dev/null; echo x)
  cwd=${cwd%?x}
  check "the launcher became the program (its exit code is the program's)" \
    test "$exe" = /usr/lib/games/quarnel/quarnel
  check "the program runs in the player's data directory" test "$cwd" = "$data1"
  check "the data directory has the picture links and a best score of 0" \
    data_dir_ok "$data1" 0 /usr/share/games/quarnel
  for s in $sounds; do
    check "the cue $s is beside the program" test -f "$(dirname "$exe")/$s"
  done

  # The stage against the moto frame built here from the installed pictures,
  # each piece as stage = (stage OR mask) AND colour, channel by channel.
  local pics=/usr/share/games/quarnel args=()
  while read -r w h sx sy x y; do
    [ -n "$w" ] || continue
    args+=("(" -clone 0 -crop "${w}x$h+$x+$y" +repage
      "(" "$pics/neko2.jpg" -crop "${w}x$h+$sx+$sy" +repage ")" -evaluate-sequence Or
      "(" "$pics/neko1.jpg" -crop "${w}x$h+$sx+$sy" +repage ")" -evaluate-sequence And ")"
      -geometry "+$x+$y" -compose copy -composite)
  done <<<"$moto_pieces"
  "$im_convert" "$pics/back.jpg" -crop "$stage_size+0+0" +repage "${args[@]}" "$results/moto-expected.png"
  "$im_convert" "$pics/back.jpg" -crop "$stage_size+0+0" +repage "$tmp/background.png"
  # A strike may show another frame for a moment; the best of a few counts.
  local best=-1 n pieces_diff=-1
  for _ in 1 2 3 4 5 6; do
    [ -n "$window" ] || break
    screenshot "$tmp/shot.png" || continue
    n=$(stage_diff "$tmp/shot.png" "$results/moto-expected.png")
    [ "$n" -ge 0 ] || continue
    if [ "$best" -lt 0 ] || [ "$n" -lt "$best" ]; then
      best=$n
      cp "$tmp/shot.png" "$results/round-start.png"
    fi
    [ "$best" -gt 0 ] || break
    sleep 0.2
  done
  [ "$best" -lt 0 ] || pieces_diff=$(stage_diff "$results/round-start.png" "$tmp/background.png")
  echo "     stage pixels off the moto frame: $best; off the bare background: $pieces_diff"
  check "the stage outside the labels is the moto frame (each pixel within 2%)" test "$best" = 0
  check "the cats and the mortar are drawn over the background" test "$pieces_diff" -gt 20000

  # No keys: 30 s of round, then the life is counted into points.
  local saved=0
  for _ in $(seq 500); do
    holds "$data1/saitoku.dat" "$full_round_best"$'\n' && { saved=1; break; }
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  check "a whole round without keys saves $full_round_best in the player's own file" test "$saved" = 1
  sleep 1
  screenshot "$results/round-end.png" || true
  stop_game
  echo "     the game's exit code after SIGTERM: $game_exit"

  echo "== upgrade"
  check "installing the package again (an upgrade) works" logged dpkg -i "$deb"
  check "the best score survives the upgrade" data_dir_ok "$data1" "$full_round_best" /usr/share/games/quarnel

  echo "== second player"
  local home2=$tmp/home2
  mkdir -p "$home2/.local/share/quarnel"
  ln -s /old/place/neko1.jpg "$home2/.local/share/quarnel/neko1.jpg"
  chown -R "$p2:" "$home2"
  chown -h "$p2:" "$home2/.local/share/quarnel/neko1.jpg"
  start_game "$p2" "HOME=$home2"
  if wait_window; then ok "the second player's window opens"; else
    bad "the second player's window opens"
    sed 's/^/     /' "$tmp/game.err"
  fi
  check "the second player has their own best score of 0 and fresh links" \
    data_dir_ok "$home2/.local/share/quarnel" 0 /usr/share/games/quarnel
  check "the first player's best score is untouched" holds "$data1/saitoku.dat" "$full_round_best"$'\n'
  stop_game

  echo "== the launcher's rules, as a player"
  as_player "$p2"
  # shellcheck disable=SC2034  # read by launcher_checks
  launcher=/usr/games/quarnel
  launcher_checks "$p2:" /usr/share/games/quarnel

  echo "== remove"
  check "apt-get removes the package" logged \
    env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q quarnel
  for f in /usr/games/quarnel /usr/lib/games/quarnel /usr/share/games/quarnel \
    /usr/share/applications/quarnel.desktop /usr/share/man/man6/quarnel.6.gz; do
    check "$f is gone" test ! -e "$f"
  done
  check "the first player's best score stays" holds "$data1/saitoku.dat" "$full_round_best"$'\n'
  check "the second player's best score stays" holds "$home2/.local/share/quarnel/saitoku.dat" $'0\n'
  installed_by_us=0
}
