# After Effects proxies through a copy of the Win32 program named AfterFX.exe, under Wine.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_proxy.sh" "$@"
