# PNGs in several bands from the Win32 program under Wine (its threads and zlib).
WISP_WINE=1 exec bash "$2/tests/scripts/cli_png_bands.sh" "$@"
