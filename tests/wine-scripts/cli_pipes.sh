# Pipes through the Win32 program under Wine: binary standard input and output.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_pipes.sh" "$@"
