# Thread counts through the Win32 wispmarble.exe and the real .8bf under Wine: Win32 threads in
# the module give the same bytes as one thread.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_threads.sh" "$@"
