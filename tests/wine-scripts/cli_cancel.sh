# Cancelling through the Win32 program's console control handler, under Wine.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_cancel.sh" "$@"
