# Big documents through wispmarble.exe and the real module under Wine.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_big_documents.sh" "$@"
