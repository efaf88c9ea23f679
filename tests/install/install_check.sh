#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a packager or a player with
# `cmake --install` would, and checks what a Linux desktop gets: the launcher
# plays the golden replay exactly as the build tree's does (without the build
# tree's help), and the desktop entry, the AppStream metainfo and the manual
# page pass their validators.
#   install_check.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
failed() { echo "install_check: FAILED: $*"; status=1; }

prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "install_check: FAILED: cmake --install"
  exit 1
fi

app=org.quibbo.Quibbo
for file in bin/quibbo share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
            share/man/man6/quibbo.6 share/doc/quibbo/LICENSE share/doc/quibbo/NOTICES; do
  [ -s "$prefix/$file" ] || failed "$file is not installed"
done

# The libretro core and its info file, where the build made one.
if [ -e "$build/frontends/libretro/quibbo_libretro.so" ]; then
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
  for file in "${libdir:-lib}/libretro/quibbo_libretro.so" share/libretro/info/quibbo_libretro.info; do
    [ -s "$prefix/$file" ] || failed "$file is not installed"
  done
fi

# Icons: PNGs of the size their folder names (width and height from IHDR).
for size in 32 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png
  if [ ! -s "$icon" ]; then failed "no ${size}x${size} icon"; continue; fi
  dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')
  [ "$dims" = "$size $size" ] || failed "the ${size}x${size} icon is $dims"
done

# The notices name every part the PC build carries or links.
for part in "MIT License" "Bitstream" "Tremor" "libogg" "libSDL2" "libSDL2_ttf" "libunicorn" "libz"; do
  grep -q "$part" "$prefix/share/doc/quibbo/NOTICES" || failed "NOTICES lacks $part"
done

desktop-file-validate "$prefix/share/applications/$app.desktop" || failed "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; failed "appstreamcli validate"; }
if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/quibbo.6" >"$work/man.txt" 2>"$work/man.err" ||
   [ -s "$work/man.err" ] || ! grep -q -- '--headless' "$work/man.txt"; then
  cat "$work/man.err"
  failed "man -l does not render quibbo.6 cleanly"
fi

# The installed launcher runs on its own: no search path into the build tree.
if readelf -d "$prefix/bin/quibbo" | grep -E 'R(UN)?PATH' | grep -q -F "$build"; then
  failed "the installed quibbo looks for libraries in the build tree"
fi

# The golden replay, installed launcher against the build tree's: the same
# hashes of every frame, the same sound, the same score file.
replay() {  # replay LAUNCHER NAME
  mkdir -p "$work/$2"
  (cd "$work" && "$1" --headless --hash --frames 7950 --input "$source/tests/e2e/golden_replay.txt" \
     --data-dir "$work/$2" --audio-out "$work/$2/sound.wav" >"$work/$2.hashes")
}
replay "$build/quibbo" build || failed "the build tree's launcher did not play the replay"
replay "$prefix/bin/quibbo" installed || failed "the installed launcher did not play the replay"
[ "$(wc -l <"$work/build.hashes")" -eq 7950 ] || failed "the replay printed $(wc -l <"$work/build.hashes") hash lines"
cmp -s "$work/build.hashes" "$work/installed.hashes" || failed "the installed launcher shows other frames"
cmp -s "$work/build/sound.wav" "$work/installed/sound.wav" || failed "the installed launcher plays other sound"
cmp -s "$work/build/q1scores.dat" "$work/installed/q1scores.dat" || failed "the installed launcher saves other scores"
"$prefix/bin/quibbo" --version | grep -q "^quibbo [0-9]" || failed "quibbo --version"

[ $status = 0 ] && echo "install_check: passed"
exit $status
