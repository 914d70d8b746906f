# wine-run.sh on a machine without a display: a command that shows a window (the About box, the
# dialog) is refused at once with how to give it a display, instead of waiting on an invisible
# server for a click that never comes; commands without windows run; Ctrl-C sent to the whole
# foreground group, as a terminal does, ends a render with 130 and leaves nothing, with or
# without the invisible server that WISP_XVFB=1 asks for (which runs in a session of its own, out
# of the signal's reach).
source "$2/tests/scripts/lib/prelude.sh" "$@"
run() { timeout 60 env -u DISPLAY "$build/wine-run.sh" "$build/wispmarble.exe" "$@"; }

for command in "about" "render --width 8 --height 8 --dialog -o out.png"; do
  # shellcheck disable=SC2086
  run $command 2>stderr
  status=$?
  [ "$status" -eq 1 ] || fail "$command without a display: status $status"
  grep -qF "shows a window, but there is no display" stderr && grep -qF "xvfb-run -a" stderr &&
    grep -qF "WISP_XVFB=1" stderr || fail "$command without a display: $(cat stderr)"
  [ ! -e out.png ] || fail "$command without a display wrote its output"
done
run render --width 8 --height 8 -o small.png || fail "a render without a display"
[ -s small.png ] || fail "small.png missing"
rm -f small.png

set -m
for xvfb in "" 1; do
  # Many octaves of a gain near 1: seconds of work, between whose polls the renderer asks for a
  # cancel every quarter of a second.
  WISP_XVFB=$xvfb env -u DISPLAY "$build/wine-run.sh" "$build/wispmarble.exe" render --width 400 --height 400 \
    --octaves 32767 --gain 0.99999 -o big.png 2>stderr &
  pid=$!
  # Whatever the start-up is doing then: the server's start, Wine's, the program's.
  sleep 0.5
  kill -INT -- -"$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 130 ] || fail "Ctrl-C (WISP_XVFB=$xvfb): status $status, stderr $(cat stderr)"
  # Without a server there is no connection to break.
  [ -z "$xvfb" ] && grep -qi "X connection" stderr && fail "Ctrl-C without a display: $(cat stderr)"
  leftovers=$(ls -A | grep -v -x stderr)
  [ -z "$leftovers" ] || fail "Ctrl-C (WISP_XVFB=$xvfb): left behind: $leftovers"
done

[ "$failures" -eq 0 ] && echo "all no-display cases passed"
exit $((failures > 0))
