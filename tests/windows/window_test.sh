#!/usr/bin/env bash
# quibbo.exe's window under Wine on a virtual X screen, as a player meets it:
# it opens with the title lettering on screen, takes keys (Enter starts a
# round, holding X quits), and leaves its settings, window placement and
# score table in the application data folder of the Wine prefix
# (drive_c/users/USER/AppData/Roaming/quibbo), nowhere else.
#   window_test.sh WINE_PREFIX OUTPUT_FOLDER quibbo.exe DLL... FONT
# The files are copied into OUTPUT_FOLDER/app, the folder a player unpacks.
# The title screenshot stays in OUTPUT_FOLDER/window_title.png to be looked at.
set -euo pipefail
export WINEPREFIX=$1
out=$2
shift 2
exe_folder=$out/app
rm -rf "$exe_folder"
mkdir -p "$exe_folder"
cp "$@" "$exe_folder/"
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_prefix.sh"
rm -f "$out"/window_*.png

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

ensure_wine_prefix
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
appdata=$WINEPREFIX/drive_c/users/$user/AppData/Roaming/quibbo
rm -rf "$appdata"

# A screen of our own: Xvfb picks a free display number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb=$!
game=
cleanup() {
  [ -z "$game" ] || kill "$game" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$out/display")

# SDL's sound through Wine would need a sound server; the window is the test.
(cd "$exe_folder" && SDL_AUDIODRIVER=dummy exec wine quibbo.exe --windowed --scale 2) >"$out/window_game.log" 2>&1 &
game=$!

window=
for _ in $(seq 600); do
  window=$(xdotool search --name '^quibbo' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$game" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$out/window_game.log" >&2; fail "no quibbo window appeared"; exit 1; }

# The first start greets with the keys' panel; any key closes it, then the
# title shows. Each picture is the window's own area.
shot() { import -display "$DISPLAY" -window "$window" "$out/$1" 2>>"$out/window_game.log"; }
colours() { convert "$out/$1" -format %k info:; }
sleep 3
shot window_first.png
xdotool key --window "$window" space
sleep 2
shot window_title.png
title_colours=$(colours window_title.png)
# The title lettering is drawn in a ramp of colours over the dark field: a
# black or blank window has a handful at most.
[ "$title_colours" -ge 32 ] || fail "the title screen has $title_colours colours (a blank window?)"
size=$(identify -format '%wx%h' "$out/window_title.png")
[ "$size" = 640x480 ] || fail "the window is $size, not 640x480 (--scale 2)"

# Enter is START: a round begins and the picture changes.
xdotool key --window "$window" Return
sleep 2
shot window_round.png
difference=$(compare -metric AE "$out/window_title.png" "$out/window_round.png" null: 2>&1 || true)
[ "${difference%% *}" -gt 1000 ] 2>/dev/null || fail "Enter did not change the picture ($difference pixels differ)"

# Holding X for a second quits, as on the console.
xdotool keydown --window "$window" x
sleep 2
xdotool keyup --window "$window" x
for _ in $(seq 200); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game" 2>/dev/null; then
  fail "holding X did not end the game"
else
  wait "$game" || fail "quibbo.exe exited with status $? ($(tail -n 3 "$out/window_game.log"))"
fi
game=

for file in quibbo.ini window.ini q1scores.dat; do
  [ -s "$appdata/$file" ] || fail "$file is not in $appdata"
done
grep -q '^fullscreen *= *Alt+Return, F11' "$appdata/quibbo.ini" || fail "quibbo.ini does not give Alt+Return and F11 for fullscreen"
stray=$(cd "$exe_folder" && ls | grep -Ev '\.(exe|dll|ttf)$' || true)
[ -z "$stray" ] || fail "files written beside quibbo.exe: $stray"

if [ "$failures" = 0 ]; then
  echo "window under Wine: title with $title_colours colours, keys taken, files in $appdata;" \
       "screenshot $out/window_title.png"
fi
exit $((failures > 0))
