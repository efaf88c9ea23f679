#!/usr/bin/env bash
# scripts/setup, scripts/deb-src-entry and the fetch scripts as a fresh machine
# meets them: dpkg-query, apt-get, id and sudo are stand-ins on a PATH that
# holds nothing else of the machine's package tools, so every case runs the
# same whatever is installed here.
#   fresh_machine_test.sh SOURCE_DIR
set -uo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

# The plain tools the scripts use, and nothing else (no sudo, no real apt).
tools=$work/tools
mkdir -p "$tools"
for t in bash sh env awk grep sed sort tr mkdir mktemp dirname basename cat tail head rm ls cp tee \
         touch tar gzip xz printf; do
  p=$(command -v "$t") && ln -s "$p" "$tools/$t"
done

# Stand-ins. State lives in $FAKE: installed (names), apt.calls (one line a
# call), updated (after an update), unknown (names the archive does not have),
# stale (install fails until an update).
stand_ins=$work/stand-ins
mkdir -p "$stand_ins"
cat >"$stand_ins/id" <<'EOF'
#!/bin/sh
[ "$1" = -u ] && { echo "${FAKE_UID:-0}"; exit 0; }
exec /usr/bin/id "$@"
EOF
cat >"$stand_ins/dpkg-query" <<'EOF'
#!/bin/bash
# dpkg-query -W -f=FORMAT NAME...: a line for each installed name; exit 1 if any is not.
shift 2
status=0
for p in "$@"; do
  if grep -qx "$p" "$FAKE/installed" 2>/dev/null; then echo "$p install ok installed"
  else echo "dpkg-query: no packages found matching $p" >&2; status=1; fi
done
exit $status
EOF
cat >"$stand_ins/apt-get" <<'EOF'
#!/bin/bash
echo "${SUDO_USED:+sudo }apt-get $*" >>"$FAKE/apt.calls"
args=()
for a in "$@"; do case "$a" in -*) ;; *) args+=("$a") ;; esac; done
simulate=0
for a in "$@"; do [ "$a" = -s ] && simulate=1; done
case "${args[0]}" in
  update)
    touch "$FAKE/updated"
    [ -z "${FAKE_LISTS:-}" ] || touch "$FAKE_LISTS/archive_dists_main_binary-amd64_Packages"
    ;;
  install)
    if [ -f "$FAKE/stale" ] && [ ! -f "$FAKE/updated" ]; then
      echo "E: Unable to locate package ${args[1]}"; exit 100
    fi
    for p in "${args[@]:1}"; do
      if grep -qx "$p" "$FAKE/unknown" 2>/dev/null; then echo "E: Unable to locate package $p"; exit 100; fi
    done
    for p in "${args[@]:1}"; do
      if [ $simulate = 1 ]; then echo "Inst $p (1.0 Debian:12/stable [amd64])"
      else echo "$p" >>"$FAKE/installed"; fi
    done
    ;;
  source)
    [ -f "$FAKE/source-fails" ] && { echo "E: You must put some 'deb-src' URIs in your sources.list"; exit 100; }
    for p in "${args[@]:1}"; do
      name=${p%%=*}
      if [ "$name" = qemu ]; then
        mkdir -p qemu-7.2/include/qemu && echo '/* plugin api */' >qemu-7.2/include/qemu/qemu-plugin.h
        tar -cJf qemu_7.2+dfsg.orig.tar.xz qemu-7.2 && rm -rf qemu-7.2
      else
        echo stub >"${name}_1.0.orig.tar.gz"
      fi
      echo stub >"${name}_1.0-1.dsc"
    done
    ;;
esac
exit 0
EOF
cat >"$stand_ins/sudo" <<'EOF'
#!/bin/sh
SUDO_USED=1 exec "$@"
EOF
cat >"$stand_ins/qemu-arm" <<'EOF'
#!/bin/sh
exit 0
EOF
chmod +x "$stand_ins"/*

# A copy of the scripts, with a stand-in fetch script that notes it ran, so
# setup's own part is seen alone.
scripts=$work/scripts
mkdir -p "$scripts"
cp "$src/scripts/setup" "$src/scripts/deb-src-entry" "$src/scripts/fetch-decoder" \
   "$src/scripts/fetch-qemu-plugin-header" "$src/scripts/fetch-windows-libs" "$src/scripts/fetch-handheld-zlib" \
   "$scripts/"

check() {  # check NAME CONDITION-DESCRIPTION COMMAND...
  local name=$1 what=$2
  shift 2
  if "$@"; then passes=$((passes + 1)); else
    echo "FAIL $name: $what" >&2
    failures=$((failures + 1))
  fi
}

# run_setup CASE: a fresh $FAKE, then scripts/setup with its output in $out and
# its status in $status. Options through variables: INSTALLED, UNKNOWN, STALE,
# LISTS_EMPTY, UID_, SUDO.
run_setup() {
  FAKE=$work/case-$1
  rm -rf "$FAKE"; mkdir -p "$FAKE/lists" "$FAKE/bin" "$FAKE/scripts"
  cp "$scripts/setup" "$FAKE/scripts/"
  printf '#!/bin/sh\necho ran >>"%s/fetch.ran"\n' "$FAKE" >"$FAKE/scripts/fetch-stub"
  chmod +x "$FAKE/scripts/"*
  printf '%s\n' ${INSTALLED:-} >"$FAKE/installed"
  printf '%s\n' ${UNKNOWN:-} >"$FAKE/unknown"
  [ -z "${STALE:-}" ] || touch "$FAKE/stale"
  [ -n "${LISTS_EMPTY:-}" ] || touch "$FAKE/lists/archive_dists_main_binary-amd64_Packages"
  cp "$stand_ins/id" "$stand_ins/dpkg-query" "$stand_ins/apt-get" "$FAKE/bin/"
  [ -z "${SUDO:-}" ] || cp "$stand_ins/sudo" "$FAKE/bin/"
  out=$(FAKE=$FAKE FAKE_UID=${UID_:-0} FAKE_LISTS=$FAKE/lists QUIBBO_APT_LISTS_DIR=$FAKE/lists \
        QUIBBO_SETUP_LOG=$FAKE/apt.log PATH=$FAKE/bin:$tools HOME=$FAKE \
        bash "$FAKE/scripts/setup" $EXTRA 2>&1)
  status=$?
  calls=$(cat "$FAKE/apt.calls" 2>/dev/null)
}

# Every package setup asks for, as a fresh machine lacks them.
all=$(sed -n '/^packages=(/,/^)/p' "$src/scripts/setup" | grep -v '^ *#' | sed 's/packages=(//; s/)//' | tr -s ' \n' '\n' | grep .)
some_installed=$(echo "$all" | head -n 5)
first_missing=$(echo "$all" | sed -n 6p)

EXTRA=
# --- nothing installed: every package in one install, a line saying so, fetches run
INSTALLED= run_setup nothing
check nothing "exit 0 (got $status: $out)" [ $status = 0 ]
check nothing "one install naming every package" \
  grep -q "^apt-get install -y -q $(echo $all)\$" <<<"$calls"
check nothing "no update while the lists are there" bash -c '! grep -q "apt-get update" <<<"$1"' _ "$calls"
check nothing "says what it installs and about how long" \
  grep -qE "^setup: installing .*[0-9]+ packages with what they need, about [0-9]+ min; log: " <<<"$out"
check nothing "the fetch scripts ran" [ -f "$FAKE/fetch.ran" ]

# --- some installed: only the rest asked for
INSTALLED=$some_installed run_setup some
check some "exit 0 (got $status: $out)" [ $status = 0 ]
check some "asks only for what is missing" \
  bash -c 'grep -q "^apt-get install -y -q $2 " <<<"$1" && ! grep -q "install -y -q.* $3 " <<<"$1"' \
  _ "$calls" "$first_missing" "$(echo "$some_installed" | head -n 1)"

# --- everything installed: silent, no apt-get at all
INSTALLED=$all run_setup everything
check everything "exit 0, silent (got $status: $out)" [ $status = 0 ] && [ -z "$out" ]
check everything "no apt-get call" [ -z "$calls" ]

# --- the lists are empty until an update (a fresh machine): update first, then install
INSTALLED= STALE=1 LISTS_EMPTY=1 run_setup empty-lists
check empty-lists "exit 0 (got $status: $out)" [ $status = 0 ]
check empty-lists "update comes before the install" \
  bash -c 'head -n 1 <<<"$1" | grep -q "apt-get update"' _ "$calls"

# --- stale lists: the install fails once, an update, then it goes through
INSTALLED= STALE=1 run_setup stale
check stale "exit 0 after one update (got $status: $out)" [ $status = 0 ]
check stale "install, update, install" \
  bash -c '[ "$(grep -oE "apt-get (update|install -y)" <<<"$1" | tr "\n" ,)" = "apt-get install -y,apt-get update,apt-get install -y," ]' _ "$calls"

# --- apt-get cannot install one package: status 1, the package and the log named
EXTRA=libnot-in-archive INSTALLED=$all UNKNOWN=libnot-in-archive run_setup unknown
check unknown "exit 1 (got $status)" [ $status = 1 ]
check unknown "names the package and the log ($out)" \
  grep -q "could not install: libnot-in-archive (full log: $FAKE/apt.log)" <<<"$out"
check unknown "the fetch scripts did not run" [ ! -f "$FAKE/fetch.ran" ]
EXTRA=

# --- not root and no sudo: nothing asked of apt-get, the exact line to run printed
INSTALLED=$some_installed UID_=1000 run_setup not-root
check not-root "exit 1 (got $status)" [ $status = 1 ]
check not-root "no apt-get call" [ -z "$calls" ]
check not-root "prints the apt-get line ($out)" \
  grep -qx "setup: as root, run: apt-get install $(echo "$all" | tail -n +6 | tr '\n' ' ' | sed 's/ $//')" <<<"$out"

# --- not root with sudo: apt-get through sudo
INSTALLED=$some_installed UID_=1000 SUDO=1 run_setup sudo
check sudo "exit 0 (got $status: $out)" [ $status = 0 ]
check sudo "install through sudo" grep -q "^sudo apt-get install -y" <<<"$calls"

# --- deb-src-entry: the archive comes from the machine's own deb entries
apt=$work/apt
mkdir -p "$apt/sources.list.d"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
cat >"$apt/sources.list.d/debian.sources" <<EOF
Types: deb
# a comment
URIs: http://mirror.invalid/debian
Suites: $codename $codename-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: https://vendor.invalid/apt
Suites: nodistro
Components: main
EOF
echo "deb [arch=amd64] http://proxy.invalid:3142/debian-security $codename-security main" >"$apt/sources.list"
echo "deb https://other.invalid/apt tools-$codename main" >>"$apt/sources.list"
FAKE=$work/case-deb-src
mkdir -p "$FAKE/bin"; cp "$stand_ins/id" "$stand_ins/apt-get" "$FAKE/bin/"
out=$(FAKE=$FAKE QUIBBO_APT_DIR=$apt QUIBBO_SETUP_LOG=$FAKE/apt.log PATH=$FAKE/bin:$tools \
      bash "$scripts/deb-src-entry" 2>&1); status=$?
check deb-src "exit 0 (got $status: $out)" [ $status = 0 ]
check deb-src "deb822 entry mirrors the machine's archive" \
  grep -qzE "Types: deb-src
URIs: http://mirror.invalid/debian
Suites: $codename $codename-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "$apt/sources.list.d/quibbo-deb-src.sources"
check deb-src "one-line entry mirrored with its options" \
  grep -qx "deb-src \[arch=amd64\] http://proxy.invalid:3142/debian-security $codename-security main" \
  "$apt/sources.list.d/quibbo-deb-src.list"
check deb-src "other distributions' archives left out" \
  bash -c '! cat "$1"/sources.list.d/quibbo-deb-src.* | grep -q -e vendor.invalid -e other.invalid' _ "$apt"
check deb-src "lists updated" [ -f "$FAKE/updated" ]
check deb-src "no archive host of its own" \
  bash -c '! grep -q "debian\.org" "$1"' _ "$src/scripts/deb-src-entry"
rm -f "$FAKE/updated"
FAKE=$FAKE QUIBBO_APT_DIR=$apt PATH=$FAKE/bin:$tools bash "$scripts/deb-src-entry" >/dev/null 2>&1
check deb-src "a second run changes nothing" [ ! -f "$FAKE/updated" ]

# --- the fetch scripts with an empty cache
fetch_case() {  # fetch_case NAME SCRIPT CACHE-VARIABLE [source-fails]
  FAKE=$work/case-$1
  mkdir -p "$FAKE/bin" "$FAKE/apt/sources.list.d"
  cp "$apt/sources.list.d/debian.sources" "$FAKE/apt/sources.list.d/"
  cp "$stand_ins/id" "$stand_ins/apt-get" "$stand_ins/qemu-arm" "$FAKE/bin/"
  printf '#!/bin/sh\necho 1:7.2+dfsg-7\n' >"$FAKE/bin/dpkg-query"; chmod +x "$FAKE/bin/dpkg-query"
  [ -z "${4:-}" ] || touch "$FAKE/source-fails"
  out=$(env FAKE=$FAKE QUIBBO_APT_DIR=$FAKE/apt QUIBBO_SETUP_LOG=$FAKE/apt.log "$3=$FAKE/cache" \
        PATH=$FAKE/bin:$tools HOME=$FAKE bash "$scripts/$2" 2>&1); status=$?
}
fetch_case decoder fetch-decoder QUIBBO_DECODER_CACHE
check decoder "exit 0 (got $status: $out)" [ $status = 0 ]
check decoder "both upstream tarballs, nothing else" \
  [ "$(ls "$FAKE/cache" | tr '\n' ' ')" = "libogg_1.0.orig.tar.gz libvorbisidec_1.0.orig.tar.gz " ]
check decoder "a deb-src entry was added first" [ -f "$FAKE/apt/sources.list.d/quibbo-deb-src.sources" ]
fetch_case decoder-fails fetch-decoder QUIBBO_DECODER_CACHE source-fails
check decoder-fails "exit 1 with the log named (got $status: $out)" \
  bash -c '[ "$1" = 1 ] && grep -q "fetch-decoder: apt-get source failed; see " <<<"$2"' _ "$status" "$out"
fetch_case qemu fetch-qemu-plugin-header QUIBBO_QEMU_PLUGIN_CACHE
check qemu "exit 0 (got $status: $out)" [ $status = 0 ]
check qemu "the header and its version" \
  bash -c 'grep -q "plugin api" "$1/qemu-plugin.h" && [ "$(cat "$1/version")" = 1:7.2+dfsg-7 ]' _ "$FAKE/cache"

# The Windows libraries: without the cross tools, setup is named and nothing
# is fetched; with them but no source to fetch, the failure names the log and
# no library is stamped as built.
fetch_case windows-no-tools fetch-windows-libs QUIBBO_WINDOWS_PREFIX
check windows-no-tools "exit 1 naming scripts/setup (got $status: $out)" \
  bash -c '[ "$1" = 1 ] && grep -q "is missing (run scripts/setup)" <<<"$2"' _ "$status" "$out"
check windows-no-tools "no apt-get call" [ ! -s "$FAKE/apt.calls" ]
FAKE=$work/case-windows-fails
mkdir -p "$FAKE/bin"
for t in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres cmake ninja dpkg-source find; do
  p=$(command -v "$t") && ln -sf "$p" "$FAKE/bin/$t"
done
fetch_case windows-fails fetch-windows-libs QUIBBO_WINDOWS_PREFIX source-fails
check windows-fails "exit 1 with the log named (got $status: $out)" \
  bash -c '[ "$1" = 1 ] && grep -q "fetch-windows-libs: apt-get source zlib .*; see " <<<"$2"' _ "$status" "$out"
check windows-fails "no library stamped as built" bash -c '! ls "$1"/cache/stamps/* 2>/dev/null' _ "$FAKE"

# zlib for the handhelds' cores: without the cross compilers nothing is
# fetched and nothing fails (the cores are not built there); with them but no
# source to fetch, the failure names the log and no architecture is stamped.
fetch_case handheld-no-compilers fetch-handheld-zlib QUIBBO_HANDHELD_PREFIX
check handheld-no-compilers "exit 0, silent (got $status: $out)" bash -c '[ "$1" = 0 ] && [ -z "$2" ]' _ "$status" "$out"
check handheld-no-compilers "no apt-get call" [ ! -s "$FAKE/apt.calls" ]
FAKE=$work/case-handheld-fails
mkdir -p "$FAKE/bin"
for t in dpkg-source dpkg-parsechangelog find; do
  p=$(command -v "$t") && ln -sf "$p" "$FAKE/bin/$t"
done
printf '#!/bin/sh\nexit 1\n' >"$FAKE/bin/arm-linux-gnueabihf-gcc"; chmod +x "$FAKE/bin/arm-linux-gnueabihf-gcc"
fetch_case handheld-fails fetch-handheld-zlib QUIBBO_HANDHELD_PREFIX source-fails
check handheld-fails "exit 1 with the log named (got $status: $out)" \
  bash -c '[ "$1" = 1 ] && grep -q "fetch-handheld-zlib: apt-get source zlib failed; see " <<<"$2"' _ "$status" "$out"
check handheld-fails "no architecture stamped as built" bash -c '! ls "$1"/cache/*/stamps/* 2>/dev/null' _ "$FAKE"

echo "fresh machine: $passes passed, $failures failed"
[ $failures = 0 ]
