# Pipes: -o - writes the PNG to standard output, --input - reads one from standard input, and
# the two chain; -o - is refused when standard output is a terminal. With WISP_WINE set, the
# Win32 program under Wine, whose standard streams must stay binary.
source "$2/tests/scripts/lib/prelude.sh" "$@"

canvas=(render --width 23 --height 17 --mode rgb48 --alpha --x 5 --fg navy)
"${wm[@]}" "${canvas[@]}" -o file.png || fail "render to a file"
"${wm[@]}" "${canvas[@]}" -o file.raw || fail "render to raw"
"${wm[@]}" "${canvas[@]}" -o - >piped.png || fail "render to standard output"
cmp -s file.png piped.png || fail "the PNG on standard output differs from the file"
$png check piped.png file.raw rgb48 1 || fail "the piped PNG does not hold the buffer"

# Read back from standard input, filtering only pixel (0, 0): the same buffer.
"${wm[@]}" render --input - --rect 0,0,1,1 --x 5 --fg navy -o back.raw <piped.png || fail "--input -"
cmp -s file.raw back.raw || fail "the PNG read from standard input differs"
# A chain: each stage's output is the next one's input.
"${wm[@]}" render --width 30 --height 20 --mode gray8 -o - | "${wm[@]}" render --input - --z 7 -o - |
  "${wm[@]}" render --input - --rect 0,0,5,5 --z 9 -o chained.png || fail "a chain of three"
"${wm[@]}" render --width 30 --height 20 --mode gray8 -o a.png && "${wm[@]}" render --input a.png --z 7 -o b.png &&
  "${wm[@]}" render --input b.png --rect 0,0,5,5 --z 9 -o c.png || fail "the chain through files"
cmp -s chained.png c.png || fail "the chain through pipes differs from the one through files"

# Nothing on standard output when the run fails, or from anything else than a PNG.
"${wm[@]}" render --width 4 --height 4 --scale 0 -o - >failed.png 2>/dev/null && fail "a bad flag succeeded"
[ ! -s failed.png ] || fail "a failed run wrote to standard output"
echo "not a picture" | "${wm[@]}" render --input - -o out.png 2>stderr
status=$?
[ $status -eq 1 ] && grep -qF "standard input is not a PNG file" stderr && [ ! -e out.png ] ||
  fail "text on standard input: status $status, $(ls out.png 2>/dev/null) stderr: $(cat stderr)"
head -c 60 file.png | "${wm[@]}" render --input - -o out.png 2>stderr
status=$?
[ $status -eq 1 ] && grep -qF "standard input: the file ends early" stderr ||
  fail "a short PNG on standard input: status $status, stderr: $(cat stderr)"

# A terminal on standard output: refused, nothing shown (script(1) gives it a terminal).
if [ -z "${WISP_WINE:-}" ]; then
  script -qec "'${wm[0]}' render --width 4 --height 4 -o -; echo status \$?" /dev/null >shown
  grep -q "standard output is a terminal" shown && grep -q "status 1" shown || fail "-o - to a terminal: $(cat shown)"
  grep -q PNG shown && fail "a PNG was shown on the terminal"
fi

[ "$failures" -eq 0 ] && echo "all pipe cases passed"
exit $((failures > 0))
