# Sourced by the scripts: one Xvfb display and, for each Windows build, a warm wineserver in the
# build's own prefix: build/win32/wineprefix (32-bit), build/win64/wineprefix (64-bit; a
# 32-bit prefix cannot run 64-bit programs) and build/arm64/wineprefix (Debian's arm64 Wine
# through QEMU, unpacked into build/deps/wine-arm64, with its own server).
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

# use_wine_prefix BUILD: WINEPREFIX, WINEARCH, WINESERVER (arm64 only) and wine_loader for
# build/BUILD. Debian's `wine` runs the 32-bit loader whenever wine32 is installed; the 64-bit one
# is wine64.
use_wine_prefix() {
  export WINEPREFIX="$root/build/$1/wineprefix"
  unset WINESERVER
  case $1 in
    win64) export WINEARCH=win64; wine_loader=/usr/lib/wine/wine64 ;;
    arm64)
      export WINEARCH=win64 WINESERVER="$root/build/deps/wine-arm64/usr/lib/wine/wineserver64"
      wine_loader="$root/build/deps/wine-arm64/usr/lib/wine/wine64" ;;
    *) export WINEARCH=win32; wine_loader=wine ;;
  esac
}

# The Wine server that serves a prefix of this tree: arm64's own, or the system's.
wine_server_of() {
  if [ "$1" = "$root/build/arm64/wineprefix" ]; then
    echo "$root/build/deps/wine-arm64/usr/lib/wine/wineserver64"
  else
    echo wineserver
  fi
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
  # Ended by a signal too: bash runs no EXIT trap for an untrapped SIGTERM.
  trap 'stop_wine_session || exit 1' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  local build
  wine_prefixes=()
  for build in "${@:-win32}"; do
    use_wine_prefix "$build"
    wine_prefixes+=("$WINEPREFIX")
    # A warm server, and Wine's own services started here with their output closed: otherwise
    # the first test's program would start them holding its output pipe open.
    "${WINESERVER:-wineserver}" -p </dev/null >/dev/null 2>&1 || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then echo "creating the Wine prefix $WINEPREFIX ($WINEARCH)"; fi
    "$wine_loader" wineboot -i </dev/null >/dev/null 2>&1 || true
    # The dialogs' Japanese font and window frames drawn by Wine (tests/wine/prefix-settings.reg).
    "$wine_loader" regedit /S "$root/tests/wine/prefix-settings.reg" </dev/null >/dev/null 2>&1 || true
  done
  unset WINESERVER
}

# Wine's processes (servers, services, programs) whose prefix lies in this tree's build folder,
# whichever build's: "PID PREFIX COMMAND" lines.
wine_processes_of_this_tree() {
  local environ p prefix command
  for environ in $(grep -lsF -z "WINEPREFIX=$root/build/" /proc/[0-9]*/environ); do
    p=${environ%/environ}
    prefix=$(tr '\0' '\n' 2>/dev/null <"$environ" | sed -n 's/^WINEPREFIX=//p')
    command=$(tr '\0' '\n' 2>/dev/null <"$p/cmdline" | head -n 1)
    # ARM64 programs run through QEMU: the interpreter is the command, the program its argument.
    case "$command" in
      */qemu-binfmt/* | *qemu-aarch64*) command=$(tr '\0' '\n' 2>/dev/null <"$p/cmdline" | sed -n 2p) ;;
    esac
    case "$command" in
      *.exe | *.EXE | *wine*) echo "${p#/proc/} $prefix $command" ;;
    esac
  done
}

# Ends the session: the Wine server of every prefix the session warmed or any of this tree's
# prefixes has running, with its services, and the display. Fails, naming them, if any of their
# processes is still running afterwards.
stop_wine_session() {
  local prefix i left
  for prefix in "${wine_prefixes[@]}" ${WINEPREFIX:-} $(wine_processes_of_this_tree | cut -d' ' -f2 | sort -u); do
    WINEPREFIX=$prefix "$(wine_server_of "$prefix")" -k >/dev/null 2>&1 || true
  done
  for i in $(seq 25); do
    left=$(wine_processes_of_this_tree)
    [ -z "$left" ] && break
    sleep 0.2
  done
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" >/dev/null 2>&1 || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
  if [ -n "$left" ]; then
    echo "still running after the Wine session (ended now):" >&2
    echo "$left" >&2
    kill -9 $(echo "$left" | cut -d' ' -f1) 2>/dev/null || true
    return 1
  fi
}
