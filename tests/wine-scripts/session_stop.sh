# The end of the scripts' Wine session (scripts/wine-env.sh): it passes when nothing of the
# tree's prefixes is left, and fails, naming and ending it, when a Wine process survives its
# server. A tree of its own in the scratch folder, so that the real session is left alone.
source "$2/tests/scripts/lib/prelude.sh" "$@"
root="$work/tree"
mkdir -p "$root/build/fake/prefix"
source "$source_dir/scripts/wine-env.sh"
export WINEPREFIX="$root/build/fake/prefix"

stop_wine_session 2>stderr || fail "an empty session did not end cleanly: $(cat stderr)"
[ -z "$(wine_processes_of_this_tree)" ] || fail "processes found in an empty tree"

# A program of the prefix that is still running when the session ends.
(exec -a stuck.exe sleep 120) &
stuck=$!
for _ in $(seq 50); do [ -n "$(wine_processes_of_this_tree)" ] && break; sleep 0.1; done
wine_processes_of_this_tree | grep -q "^$stuck $WINEPREFIX stuck.exe" || fail "the stuck program was not found"
if stop_wine_session 2>stderr; then fail "the session ended cleanly with a program left"; fi
grep -q "^$stuck .*stuck.exe" stderr || fail "the message does not name the program: $(cat stderr)"
wait "$stuck" 2>/dev/null
kill -0 "$stuck" 2>/dev/null && { fail "the program is still running"; kill -9 "$stuck"; }

[ "$failures" -eq 0 ] && echo "the session's end finds and ends what is left"
exit $((failures > 0))
