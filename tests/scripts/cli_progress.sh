# The progress bar: drawn on standard error when that is a terminal, from the plug-in's
# progressProc calls up to 100 %, and cleared at the end; absent when standard error is a file.
source "$2/tests/scripts/lib/prelude.sh" "$@"

# script(1) gives the program a terminal and records what it shows.
script -qec "'${wm[0]}' render --width 64 --height 300 -o tty.raw" /dev/null >shown || fail "render under a terminal"
grep -q 'rendering \[#*\.*\]   0%' shown || fail "no bar at 0 %"
grep -q 'rendering \[########################################\] 100%' shown || fail "no bar at 100 %"
[ "$(tail -c 62 shown | tr -d ' ')" = $'\r\r' ] || fail "the bar was not cleared at the end"

"${wm[@]}" render --width 64 --height 300 -o file.raw 2>stderr || fail "render with standard error in a file"
[ ! -s stderr ] || fail "output on standard error when it is no terminal: $(cat stderr)"
cmp -s tty.raw file.raw || fail "the two renders differ"

[ "$failures" -eq 0 ] && echo "all progress cases passed"
exit $((failures > 0))
