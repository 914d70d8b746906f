# Recording and playback through the Win32 program and the real .8bf, under Wine.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_scripting.sh" "$@"
