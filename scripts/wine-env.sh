# Sourced by the scripts: one Xvfb display and one warm wineserver for the whole session,
# in the Win32 build's own 32-bit prefix.
export WINEPREFIX="${WISP_WINEPREFIX:-$root/build/win32/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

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
  # A warm server, and Wine's own services started here with their output closed: otherwise the
  # first test's program would start them holding its output pipe open.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then echo "creating the Wine prefix $WINEPREFIX"; fi
  wineboot -i </dev/null >/dev/null 2>&1 || true
  # The dialogs' Japanese font and window frames drawn by Wine (tests/wine/prefix-settings.reg).
  wine regedit /S "$root/tests/wine/prefix-settings.reg" </dev/null >/dev/null 2>&1 || true
}

stop_wine_session() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
}
