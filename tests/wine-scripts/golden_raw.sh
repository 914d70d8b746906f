# The golden renders through the Win32 wispmarble.exe and the real .8bf under Wine: the same
# table, the same hashes as the native build.
WISP_WINE=1 exec bash "$2/tests/scripts/golden_raw.sh" "$@"
