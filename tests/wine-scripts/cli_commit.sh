# Commits through the Win32 program under Wine: same-file refusal, a failed commit, standard output.
WISP_WINE=1 exec bash "$2/tests/scripts/cli_commit.sh" "$@"
