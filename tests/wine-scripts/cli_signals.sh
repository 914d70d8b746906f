# Ctrl-C and the console's closing at every point of a run, through the Win32 program's console
# control handler under Wine.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_signals.sh" "$@"
