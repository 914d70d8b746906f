# wispmarble list through the Win32 wispmarble.exe, which loads the module as a host does.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_list.sh" "$@"
