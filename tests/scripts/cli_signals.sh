# SIGINT, SIGTERM and SIGHUP at every point of a run (the document loaded, the render's polls,
# the output being written, the moment before the commit) end the program with 128 + the
# signal's number and leave nothing behind: no output, no recording, no temporary file, an
# existing output as it was. The hidden --test-signal SIGNAL:POINT:N delivers the signal through
# the real handler. Then real signals from outside, while it renders and while it writes the
# PNG, and SIGKILL, which nothing can catch, while it renders. With WISP_WINE set, the Win32
# program under Wine, where SIGINT is Ctrl-C and SIGHUP the console's closing, and the real
# signals go to wine-run.sh, which hands SIGTERM and SIGHUP on as Ctrl-C.
source "$2/tests/scripts/lib/prelude.sh" "$@"

signals="INT:130 TERM:143 HUP:129"
[ -n "${WISP_WINE:-}" ] && signals="INT:130 HUP:129"
# 250 rows: the noise pass polls at rows 0, 100 and 200, the blend pass before each plane.
canvas=(render --width 200 --height 250)
# The case's run, signalled by itself at the point; its status in `got`.
signal_at_point() {
  "${wm[@]}" "${canvas[@]}" --record rec.txt --test-signal "$signal:$point" -o "$out" 2>stderr
  got=$?
}
for entry in $signals; do
  IFS=: read -r signal status <<<"$entry"
  for point in load:0 poll:0 poll:2 poll:5 write:0 write:20000 commit:0; do
    for out in kept.png kept.raw; do
      echo previous >"$out"
      signal_at_point
      [ "$got" -eq "$status" ] || fail "SIG$signal at $point, -o $out: status $got, stderr '$(cat stderr)'"
      [ "$(head -c 20 "$out" | tr -d '\0')" = previous ] || fail "SIG$signal at $point: $out changed"
      leftovers=$(ls -A | grep -v -x -e "$out" -e stderr)
      [ -z "$leftovers" ] || fail "SIG$signal at $point, -o $out: left behind: $leftovers"
      rm -f ./* ./.[!.]*
    done
  done
done
# Past the commit, a signal has nothing left to stop.
"${wm[@]}" render --width 8 --height 8 --test-signal INT:write:1000000 -o done.png || fail "a render that was never signalled"
[ -s done.png ] || fail "done.png missing"
rm -f ./*

# Real signals. Job control puts the program in a group of its own that does not ignore SIGINT,
# as a terminal's foreground job.
set -m
temporary_exists() { ls -A | grep -q '\.tmp$'; }
# Until PID writes its temporary file or ends, however long a loaded machine makes its render.
writing() {
  until temporary_exists; do
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.05
  done
}
# Long enough to be caught writing (a PNG that takes a second or more) and rendering (many
# octaves of a gain near 1: the renderer polls between its regular polls, so Ctrl-C answers
# within about half a second); the sanitizers' build is slower.
side=6000
grep -q '^WISP_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && side=3000
# One thread: the writer too, so that it writes for long enough.
big=(render --width $side --height $side --threads 1)
# Emulated (QEMU): a smaller picture of one octave, still written for seconds.
[ -n "$emulated" ] && big=(render --width 3000 --height 3000 --octaves 1 --threads 1)
# Minutes of work on one thread: a signal that is lost shows as a run that goes on.
slow=(render --width 400 --height 400 --octaves 32767 --gain 0.99999 --threads 1)
for entry in INT:130 TERM:143 HUP:129; do
  IFS=: read -r signal status <<<"$entry"
  # While it writes the PNG: the temporary file is there.
  "${wm[@]}" "${big[@]}" --record rec.txt -o big.png 2>/dev/null &
  pid=$!
  if writing "$pid"; then
    kill -s "$signal" "$pid"
    wait "$pid"
    got=$?
    [ "$got" -eq "$status" ] || fail "SIG$signal while writing: status $got"
  else
    wait "$pid"
    fail "SIG$signal: the PNG was never being written"
  fi
  [ -z "$(ls -A)" ] || fail "SIG$signal while writing: left behind: $(ls -A)"
  # From its start to the render (under Wine: the loader, Wine's start-up, the program's handler
  # being set up, the render): no file exists yet.
  for delay in 0 0.05 0.1 0.15 0.2 0.3 0.5 1; do
    "${wm[@]}" "${slow[@]}" -o big.png 2>/dev/null &
    pid=$!
    sleep $delay
    temporary_exists && fail "a temporary file exists while the plug-in renders"
    kill -s "$signal" "$pid"
    end_of "$pid"
    [ "$got" = "$status" ] || fail "SIG$signal $delay s into a render: status $got"
    [ -z "$(ls -A)" ] || fail "SIG$signal $delay s into a render: left behind: $(ls -A)"
    rm -f ./*
  done
done
# Work that doesn't poll answers too: Ctrl-C while a PNG trickles in on standard input, 100
# bytes every 0.05 s (over a minute for the whole file).
"${wm[@]}" render --width 512 --height 512 -o seed.png || fail "seed.png"
mkfifo input
python3 -c '
import sys, time
data = open("seed.png", "rb").read()
for i in range(0, len(data), 100):
    sys.stdout.buffer.write(data[i:i + 100])
    sys.stdout.flush()
    time.sleep(0.05)
' >input 2>/dev/null &
writer=$!
"${wm[@]}" render --input - -o out.png <input 2>stderr &
pid=$!
sleep 1
kill -INT "$pid"
end_of "$pid"
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
[ "$got" = 130 ] || fail "SIGINT while standard input trickles in: status $got, stderr '$(cat stderr)'"
[ ! -e out.png ] || fail "SIGINT while standard input trickles in: out.png written"
rm -f input seed.png stderr
[ -n "${WISP_WINE:-}" ] && { [ "$failures" -eq 0 ] && echo "all signal cases passed"; exit $((failures > 0)); }

# Ctrl-C while it waits for its input on standard input.
mkfifo input
sleep 30 >input &
writer=$!
"${wm[@]}" render --input - -o out.png <input 2>/dev/null &
pid=$!
sleep 0.3
kill -INT "$pid"
wait "$pid"
got=$?
kill "$writer"
wait "$writer" 2>/dev/null
[ "$got" -eq 130 ] || fail "SIGINT while reading standard input: status $got"
rm -f input
"${wm[@]}" "${big[@]}" -o big.png 2>/dev/null &
pid=$!
sleep 0.3
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ -z "$(ls -A)" ] || fail "SIGKILL while rendering: left behind: $(ls -A)"

[ "$failures" -eq 0 ] && echo "all signal cases passed"
exit $((failures > 0))
