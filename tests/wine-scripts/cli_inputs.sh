# Range warnings, the memory check and the standard-input check through the Win32
# wispmarble.exe and the real .8bf under Wine.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_inputs.sh" "$@"
