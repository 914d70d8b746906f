# Sourced by the scripts: one Xvfb display and, for each Windows build, a warm wineserver in the
# build's own prefix: build/win32/wineprefix (32-bit) and build/win64/wineprefix (64-bit; a
# 32-bit prefix cannot run 64-bit programs).
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# use_wine_prefix BUILD: WINEPREFIX, WINEARCH and wine_loader for build/BUILD. Debian's `wine`
# runs the 32-bit loader whenever wine32 is installed; the 64-bit one is wine64.
use_wine_prefix() {
  export WINEPREFIX="$root/build/$1/wineprefix"
  case $1 in
    win64) export WINEARCH=win64; wine_loader=/usr/lib/wine/wine64 ;;
    *) export WINEARCH=win32; wine_loader=wine ;;
  esac
}

# start_wine_session [BUILD...] (default win32)
start_wine_session() {
  if [ -z "${DISPLAY:-}" ]; then
    local n=$((90 + RANDOM % 400))
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
  trap stop_wine_session EXIT
  local build
  wine_prefixes=()
  for build in "${@:-win32}"; do
    use_wine_prefix "$build"
    wine_prefixes+=("$WINEPREFIX")
    # A warm server, and Wine's own services started here with their output closed: otherwise
    # the first test's program would start them holding its output pipe open.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then echo "creating the Wine prefix $WINEPREFIX ($WINEARCH)"; fi
    "$wine_loader" wineboot -i </dev/null >/dev/null 2>&1 || true
    # The dialogs' Japanese font and window frames drawn by Wine (tests/wine/prefix-settings.reg).
    "$wine_loader" regedit /S "$root/tests/wine/prefix-settings.reg" </dev/null >/dev/null 2>&1 || true
  done
}

stop_wine_session() {
  local prefix
  for prefix in "${wine_prefixes[@]}"; do WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; done
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
}
