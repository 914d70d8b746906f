# Ctrl-C while the plug-in renders: abortProc answers true, the plug-in cancels, exit status 130,
# nothing written and an existing output left as it was. The hidden --interrupt-after-polls N
# delivers the interrupt through the real handler (SIGINT natively) at the poll after N polls.
# With WISP_WINE set, the Win32 program runs under Wine instead.
source "$2/tests/scripts/lib/prelude.sh" "$@"

# 250 rows: the noise pass polls at rows 0, 100 and 200, the blend pass before each plane.
canvas=(render --width 40 --height 250 --mode rgb8)
for polls in 0 2 3 5; do
  echo previous >kept.png
  "${wm[@]}" "${canvas[@]}" --interrupt-after-polls "$polls" -o kept.png 2>stderr
  status=$?
  [ "$status" -eq 130 ] || fail "interrupt after $polls polls: status $status"
  grep -q "wispmarble: cancelled" stderr || fail "interrupt after $polls polls: message '$(cat stderr)'"
  [ "$(cat kept.png)" = previous ] || fail "interrupt after $polls polls: the existing output changed"
  "${wm[@]}" "${canvas[@]}" --interrupt-after-polls "$polls" -o new.raw 2>/dev/null
  [ ! -e new.raw ] || fail "interrupt after $polls polls: new.raw written"
done
# Past the last poll there is nothing left to cancel.
"${wm[@]}" "${canvas[@]}" --interrupt-after-polls 6 -o done.raw || fail "a render with 6 polls did not finish"
[ "$(stat -c %s done.raw 2>/dev/null)" = 30000 ] || fail "done.raw missing or of the wrong size"
leftovers=$(ls -A | grep -v -x -e kept.png -e done.raw -e stderr)
[ -z "$leftovers" ] || fail "files left behind: $leftovers"

[ "$failures" -eq 0 ] && echo "all cancel cases passed"
exit $((failures > 0))
