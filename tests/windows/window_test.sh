#!/usr/bin/env bash
# quibbo.exe's window under Wine on a virtual X screen, as a player meets it:
# it opens with the title lettering on screen, takes keys (F11 and Alt+Enter
# switch fullscreen, Enter starts a round, holding X quits), and leaves its settings and window placement in
# the application data folder of the Wine prefix
# (drive_c/users/USER/AppData/Roaming/quibbo), nowhere else. A whole round
# in the window takes minutes, so the scores come from the golden replay's
# round played headless, into the same default folder.
#   window_test.sh WINE_PREFIX OUTPUT_FOLDER GOLDEN_INPUT GOLDEN_SCORES quibbo.exe DLL... FONT
# The files are copied into OUTPUT_FOLDER/app, the folder a player unpacks.
# The title screenshot stays in OUTPUT_FOLDER/window_title.png to be looked at.
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1")  # Wine takes absolute paths only
out=$2
golden_input=$(realpath "$3")
golden_scores=$(realpath "$4")
shift 4
exe_folder=$out/app
rm -rf "$exe_folder"
mkdir -p "$exe_folder"
cp "$@" "$exe_folder/"
# The build's own prefix, made on first use (cmake/wine-run).
wine_run=$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run
rm -f "$out"/window_*.png

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$wine_run" "$WINEPREFIX" cmd /c exit >/dev/null 2>&1 || true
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
(cd "$exe_folder" && SDL_AUDIODRIVER=dummy exec "$wine_run" "$WINEPREFIX" quibbo.exe --windowed --scale 2) >"$out/window_game.log" 2>&1 &
game=$!

window=
for _ in $(seq 600); do
  window=$(xdotool search --name '^quibbo' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$game" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$out/window_game.log" >&2; fail "no quibbo window appeared"; exit 1; }

# Keys go through the X server's test extension to the focused window, as a
# keyboard's would. The picture is the window's own area.
shot() { import -display "$DISPLAY" -window "$window" "$out/$1" 2>>"$out/window_game.log"; }
colours() { convert "$out/$1" -format %k info:; }
differing() { compare -metric AE "$out/$1" "$out/$2" null: 2>&1 | cut -d' ' -f1 || true; }
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# The title lettering is drawn in a ramp of colours over the dark field: a
# black or blank window has a handful at most. Wine takes a while to start.
title_colours=0
for _ in $(seq 60); do
  sleep 1
  shot window_title.png
  title_colours=$(colours window_title.png)
  [ "$title_colours" -ge 32 ] && break
done
[ "$title_colours" -ge 32 ] || fail "the title screen has $title_colours colours (a blank window?)"
size=$(identify -format '%wx%h' "$out/window_title.png")
[ "$size" = 640x480 ] || fail "the window is $size, not 640x480 (--scale 2)"

# A key's effect: the top of the picture (the title's static lines) changes.
# A key that arrives while Wine is still settling the focus is lost, so the
# key is pressed again, a few times at most.
top_changed() {  # BEFORE AFTER: pixels of the top band that differ
  convert "$out/$1" -crop 640x60+0+20 +repage "$out/before_top.png"
  convert "$out/$2" -crop 640x60+0+20 +repage "$out/after_top.png"
  differing before_top.png after_top.png
}
press_until_changed() {  # KEY BEFORE AFTER
  local changed=0
  for _ in 1 2 3; do
    xdotool key "$1"
    for _ in $(seq 10); do
      sleep 0.5
      shot "$3"
      changed=$(top_changed "$2" "$3")
      [ "${changed:-0}" -gt 5000 ] 2>/dev/null && return 0
    done
  done
  return 1
}
# The first start greets with the keys' panel over the title, which any key
# closes; then Enter is START and a round begins.
press_until_changed Return window_title.png window_title_clear.png ||
  fail "a key did not close the keys' panel"

# F11 and Alt+Enter (X's Return) switch between fullscreen (the whole
# 1024x768 screen) and the window.
window_size() { xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p'; }
toggle_until_size() {  # KEYS SIZE
  for _ in 1 2 3; do
    xdotool key "$1"
    for _ in $(seq 10); do
      sleep 0.3
      [ "$(window_size)" = "$2" ] && return 0
    done
  done
  return 1
}
toggle_until_size F11 1024x768 || fail "F11 did not make the window fullscreen (it is $(window_size))"
toggle_until_size alt+Return 640x480 || fail "Alt+Enter did not bring the window back (it is $(window_size))"
# The title once the picture fits the window again: its top corner is the
# title's purple field, not the black of a picture drawn for another size.
corner() { convert "$out/$1" -crop 64x64+0+0 +repage -format '%[fx:int(mean*100)]' info:; }
settled=0
for _ in $(seq 30); do
  sleep 0.5
  shot window_title_clear.png
  if [ "$(corner window_title_clear.png)" -ge 10 ]; then settled=1; break; fi
done
[ "$settled" = 1 ] || fail "the picture did not fit the window again after fullscreen"

press_until_changed Return window_title_clear.png window_round.png || fail "Enter did not start a round"

# Holding X for a second quits, as on the console.
xdotool keydown x
sleep 2
xdotool keyup x
for _ in $(seq 200); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game" 2>/dev/null; then
  fail "holding X did not end the game"
else
  wait "$game" || fail "quibbo.exe exited with status $? ($(tail -n 3 "$out/window_game.log"))"
fi
game=

for file in quibbo.ini window.ini; do
  [ -s "$appdata/$file" ] || fail "$file is not in $appdata"
done
grep -q '^fullscreen *= *Alt+Return, F11' "$appdata/quibbo.ini" || fail "quibbo.ini does not give Alt+Return and F11 for fullscreen"

# The golden round, headless: the score table it saves is the Linux build's.
(cd "$exe_folder" && "$wine_run" "$WINEPREFIX" quibbo.exe --headless --input "Z:${golden_input//\//\\}" --frames 7950) \
  >"$out/golden_round.log" 2>&1 || fail "the headless golden round failed: $(tail -n 3 "$out/golden_round.log")"
cmp -s "$appdata/q1scores.dat" "$golden_scores" || fail "q1scores.dat in $appdata is not the golden round's"
stray=$(cd "$exe_folder" && ls | grep -Ev '\.(exe|dll|ttf)$' || true)
[ -z "$stray" ] || fail "files written beside quibbo.exe: $stray"

if [ "$failures" = 0 ]; then
  echo "window under Wine: title with $title_colours colours, keys taken, files in $appdata;" \
       "screenshot $out/window_title.png"
fi
exit $((failures > 0))
