# Signals that land on the renderer's threads instead of the main one, one or two at once, and
# one whose message can't be written (the handler must leave errno as it was): the program ends
# with the signal's status and leaves nothing behind, and in the native-tsan build
# ThreadSanitizer reports nothing.
source "$2/tests/scripts/lib/prelude.sh" "$@"
export TSAN_OPTIONS="log_path=$work/tsan ${TSAN_OPTIONS:-}"
set -m
# Minutes of work on four threads.
slow=(render --width 400 --height 400 --octaves 32767 --gain 0.99999 --threads 4)
# The threads of PID other than its main one, once there are four of them.
workers_of() {
  for _ in $(seq 200); do
    workers=$(ls "/proc/$1/task" 2>/dev/null | grep -v -x "$1")
    [ "$(echo "$workers" | wc -w)" -ge 4 ] && return 0
    sleep 0.1
  done
  return 1
}
# SIGNALS (sent one to each worker, at once) : the statuses the run may end with.
for entry in "INT:130" "TERM:143" "HUP:129" "INT,INT:130" "INT,TERM:130 143" "HUP,TERM:129 143"; do
  IFS=: read -r sent statuses <<<"$entry"
  "${wm[@]}" "${slow[@]}" -o big.png 2>stderr &
  pid=$!
  if ! workers_of "$pid"; then
    fail "$sent: the renderer's threads never came"
    kill -KILL -- -"$pid"
    wait "$pid"
    continue
  fi
  sleep 0.3
  set -- $workers
  for signal in ${sent//,/ }; do
    kill -s "$signal" "$1"
    shift
  done
  end_of "$pid"
  [[ " $statuses " == *" $got "* ]] || fail "$sent on the renderer's threads: status $got, stderr '$(cat stderr)'"
  grep -q "nothing written" stderr || fail "$sent on the renderer's threads: stderr '$(cat stderr)'"
  leftovers=$(ls -A | grep -v -x -e stderr -e 'tsan\..*')
  [ -z "$leftovers" ] || fail "$sent on the renderer's threads: left behind: $leftovers"
done
# Its message goes nowhere (ENOSPC): errno is the interrupted code's again.
for signal in HUP INT,INT; do
  "${wm[@]}" "${slow[@]}" -o big.png 2>/dev/full &
  pid=$!
  sleep 1
  for s in ${signal//,/ }; do kill -s "$s" "$pid"; done
  end_of "$pid"
  [ "$got" = "$([ $signal = HUP ] && echo 129 || echo 130)" ] || fail "$signal, stderr full: status $got"
done
if ls tsan.* >/dev/null 2>&1; then
  fail "ThreadSanitizer: $(cat tsan.*)"
fi

[ "$failures" -eq 0 ] && echo "all signal thread cases passed"
exit $((failures > 0))
