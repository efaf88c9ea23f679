# Sourced by the Windows tests: the Wine prefix (WINEPREFIX, one per build
# folder) is made once, without asking for Mono or Gecko.
ensure_wine_prefix() {
  export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  [ -f "$WINEPREFIX/system.reg" ] || { echo "cannot make the Wine prefix $WINEPREFIX" >&2; return 1; }
}
