#!/usr/bin/env bash
# The Windows archives as players get them (scripts/package-windows, from
# this build folder): what each holds, nothing of a Linux build inside, and
# every DLL that a shipped program or library imports either shipped beside
# it or part of Windows; quibbo.exe a GUI program with its icon and version.
#   package_test.sh SOURCE_DIR BUILD_DIR OUTPUT_FOLDER
set -euo pipefail
source_dir=$1
build=$2
out=$3
triplet=x86_64-w64-mingw32
rm -rf "$out/dist" "$out/unpacked"
mkdir -p "$out/dist" "$out/unpacked"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$source_dir/scripts/package-windows" --quiet --build "$build" --dist "$out/dist" >"$out/zips"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
game=quibbo-$version-windows-x86_64
core=quibbo_libretro-$version-windows-x86_64

expect_contents() {  # NAME FILE...
  local name=$1; shift
  local zip=$out/dist/$name.zip listed expected
  [ -s "$zip" ] || { fail "$zip is missing"; return; }
  listed=$(unzip -Z1 "$zip" | LC_ALL=C sort)
  expected=$(printf "$name/%s\n" "$@" | LC_ALL=C sort)
  [ "$listed" = "$expected" ] || fail "$name.zip holds $(echo $listed), not $(echo $expected)"
  (cd "$out/unpacked" && unzip -q -o "$zip")
}
expect_contents "$game" quibbo.exe SDL2.dll SDL2_ttf.dll DejaVuSans-Bold.ttf README.txt LICENSE.txt NOTICES.txt
expect_contents "$core" quibbo_libretro.dll quibbo_libretro.info LICENSE.txt NOTICES.txt

# Programs and libraries are all Windows' (PE32+ for x86-64), none an ELF.
for file in "$out/unpacked"/*/*; do
  case "$(file -b "$file")" in
    ELF*) fail "$(basename "$file") is a Linux build output" ;;
  esac
  case "$file" in
    *.exe) file -b "$file" | grep -q '^PE32+ executable (GUI) x86-64' ||
             fail "$(basename "$file") is not a 64-bit Windows GUI program: $(file -b "$file")" ;;
    *.dll) file -b "$file" | grep -q '^PE32+ executable (DLL).*x86-64' ||
             fail "$(basename "$file") is not a 64-bit Windows DLL: $(file -b "$file")" ;;
  esac
done

# Imports: shipped, or the system's own.
system_dll() {
  case "${1,,}" in
    kernel32.dll|user32.dll|gdi32.dll|winmm.dll|imm32.dll|ole32.dll|oleaut32.dll|version.dll|\
    advapi32.dll|setupapi.dll|shell32.dll|msvcrt.dll|ws2_32.dll|dinput8.dll|shcore.dll|\
    api-ms-win-*) return 0 ;;
  esac
  return 1
}
for folder in "$out/unpacked/$game" "$out/unpacked/$core"; do
  for binary in "$folder"/*.exe "$folder"/*.dll; do
    [ -f "$binary" ] || continue
    for dll in $("$triplet-objdump" -p "$binary" | sed -n 's/^\tDLL Name: //p'); do
      system_dll "$dll" || [ -f "$folder/$dll" ] || fail "$(basename "$binary") imports $dll, which is not shipped"
    done
  done
done
# SDL is loaded at first use, not imported: by these names, from beside the program.
for dll in SDL2.dll SDL2_ttf.dll; do
  grep -qa "$dll" "$out/unpacked/$game/quibbo.exe" || fail "quibbo.exe does not name $dll"
done

# The icon and the version information in the program's resources.
# (Here-strings, not echo into grep -q: the text is larger than a pipe holds,
# and grep leaving at its first match would fail the echo under pipefail.)
resources=$("$triplet-windres" -i "$out/unpacked/$game/quibbo.exe" -O rc 2>&1)
grep -q 'Type: group icon' <<<"$resources" ||
  fail "quibbo.exe carries no icon (windres said: $(head -c 300 <<<"$resources"))"
grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" ||
  fail "quibbo.exe's version information does not say $version"

# Texts for Notepad: Windows line ends; the notices name every library inside.
for text in README.txt LICENSE.txt NOTICES.txt; do
  [ "$(grep -c $'\r$' "$out/unpacked/$game/$text")" = "$(wc -l <"$out/unpacked/$game/$text")" ] ||
    fail "$text has lines without a Windows line end"
done
for part in SDL2 SDL2_ttf FreeType zlib inih Tremor libogg DejaVu MinGW-w64 GCC; do
  grep -q "$part" "$out/unpacked/$game/NOTICES.txt" || fail "NOTICES.txt does not name $part"
done
grep -q "%APPDATA%\\\\quibbo" "$out/unpacked/$game/README.txt" || fail "README.txt does not say where files live"

if [ "$failures" = 0 ]; then
  echo "windows archives: $(for z in "$out"/dist/*.zip; do echo "$(basename "$z") $(stat -c %s "$z") bytes"; done | paste -sd ';')"
fi
exit $((failures > 0))
