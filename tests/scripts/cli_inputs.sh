# What wispmarble takes in without refusing it, and what it refuses before it costs memory:
# values outside the dialog's ranges and a WISP_THREADS that is no thread count render as given
# with one warning each; work that needs more memory than the process can have is refused before
# anything is allocated, saying what it needs and what there is; standard input that is no PNG is
# refused after its signature, and one that outgrows memory while it is read. With WISP_WINE
# set, through the Win32 wispmarble.exe and the real module under Wine.
source "$2/tests/scripts/lib/prelude.sh" "$@"
canvas=(render --width 8 --height 8)
sanitized=
grep -q '^WISP_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && sanitized=1

# warns "WARNING FRAGMENT ..." ENV ARGS...: status 0, the output written, exactly the warnings
# given on stderr (none for an empty list). ENV is NAME=VALUE for the environment, or "-".
warns() {
  local expected=$1 env=$2
  shift 2
  rm -f out.raw
  if [ "$env" = - ]; then
    "${wm[@]}" "$@" -o out.raw >/dev/null 2>stderr
  else
    env "$env" "${wm[@]}" "$@" -o out.raw >/dev/null 2>stderr
  fi
  local got=$? ok=1 fragment
  tr -d '\r' <stderr >stderr.txt
  local lines
  lines=$(grep -c . stderr.txt)
  [ "$got" -eq 0 ] && [ -s out.raw ] || ok=
  if [ -z "$expected" ]; then
    [ "$lines" -eq 0 ] || ok=
  else
    local count=0
    while IFS= read -r fragment; do
      count=$((count + 1))
      grep -qF -- "wispmarble: warning: $fragment" stderr.txt || ok=
    done <<<"$expected"
    [ "$lines" -eq "$count" ] || ok=
  fi
  [ -n "$ok" ] || { fail "$env $* -> status $got, stderr:"; sed 's/^/  /' stderr.txt; }
}

range="lies outside the dialog's range"
warns "--octaves 99 $range 0..10; rendering it as given" - "${canvas[@]}" --octaves 99
warns "--octaves -5 $range 0..10" - "${canvas[@]}" --octaves -5
warns "--gain 7 $range 0..1" - "${canvas[@]}" --gain 7
warns "--scale -3 $range 1..10" - "${canvas[@]}" --scale -3
warns "--scale 0.5 $range 1..10" - "${canvas[@]}" --scale 0.5
warns "--lacunarity 5.5 $range 0..5" - "${canvas[@]}" --lacunarity 5.5
warns "--x -1001 $range -1000..1000" - "${canvas[@]}" --x -1001
warns "--z 1001 $range -1000..1000" - "${canvas[@]}" --z 1001
warns "--y 2000 $range -1000..1000
--octaves 11 $range 0..10" - "${canvas[@]}" --y 2000 --octaves 11
# The ends of the ranges and the defaults are the dialog's own.
warns "" - "${canvas[@]}" --scale 1 --octaves 10 --gain 1 --lacunarity 0 --x -1000 --y 1000 --z -1000
warns "" - "${canvas[@]}" --scale 10 --octaves 0 --gain 0 --lacunarity 5
warns "" - "${canvas[@]}"
warns "WISP_THREADS='abc' is not a thread count 1..64; using the processors available" WISP_THREADS=abc "${canvas[@]}"
warns "WISP_THREADS='0' is not a thread count" WISP_THREADS=0 "${canvas[@]}"
warns "WISP_THREADS='65' is not a thread count" WISP_THREADS=65 "${canvas[@]}"
warns "" WISP_THREADS=3 "${canvas[@]}"
warns "" WISP_THREADS=abc "${canvas[@]}" --threads 2

# A value outside the range renders as given: not as the nearest end of the range.
"${wm[@]}" "${canvas[@]}" --octaves 10 -o ten.raw 2>/dev/null && "${wm[@]}" "${canvas[@]}" --octaves 12 -o twelve.raw 2>/dev/null ||
  fail "render with --octaves 10 and 12"
cmp -s ten.raw twelve.raw && fail "--octaves 12 rendered as 10"

# refused FRAGMENT ARGS...: status 1, one line on stderr holding FRAGMENT, nothing written.
refused() {
  local fragment=$1
  shift
  rm -rf out && mkdir out
  "${wm[@]}" "$@" >stdout 2>stderr
  local got=$?
  tr -d '\r' <stderr >stderr.txt
  if [ "$got" -ne 1 ] || ! grep -qF -- "$fragment" stderr.txt || [ "$(grep -c . stderr.txt)" -ne 1 ] ||
     [ -n "$(ls -A out)" ]; then
    fail "$* -> status $got, files [$(ls -A out)], stderr:"
    sed 's/^/  /' stderr.txt
  fi
}

# The run's peak against what the process may have: 32767 x 32767 rgb48 with alpha is the
# document (8.6 GB) and the noise plane (4.3 GB); the plug-in works in views of the document.
refused "the 32767x32767 rgb48 image with alpha needs about 12.9 GB of memory, but this process can have 12.0 GB (the test's limit)" \
  render --width 32767 --height 32767 --mode rgb48 --alpha --test-memory 12000000000 -o out/big.png
refused "the 2000x1000 gray16 image needs about 12 MB of memory, but this process can have 10 MB (the test's limit)" \
  render --width 2000 --height 1000 --mode gray16 --test-memory 10000000 -o out/a.raw
# A PNG's layout is known from its header: refused before its pixels are read.
"${wm[@]}" render --width 1600 --height 1000 -o photo.png || fail "cannot make the PNG fixture"
refused "photo.png: the 1600x1000 rgb8 image needs about 11 MB of memory, but this process can have 5 MB" \
  render --input photo.png --test-memory 5000000 -o out/a.png
# The same with room to spare renders.
"${wm[@]}" render --input photo.png --test-memory 100000000 -o fits.png 2>stderr || fail "a run that fits: $(cat stderr)"

# Control groups, from a tree laid out as the system's (natively only): v2's memory.max, the
# lowest on the way up to the root counting, with memory.swap.max; v1's memsw limit, or its
# memory limit and the swap there is; v1's "no limit".
if [ -z "${WISP_WINE:-}" ]; then
  limit() { mkdir -p "$(dirname "$1")" && echo "$2" >"$1"; }
  groups=$work/groups
  limit "$groups/v2/proc/self/cgroup" "0::/jobs/run"
  limit "$groups/v2/sys/fs/cgroup/jobs/run/memory.max" 50000000
  limit "$groups/v2/sys/fs/cgroup/jobs/run/memory.swap.max" 0
  limit "$groups/v2/sys/fs/cgroup/jobs/memory.max" max
  refused "this process can have 50 MB (the control group's memory.max)" \
    render --width 3000 --height 3000 --test-cgroup-root "$groups/v2" -o out/a.png
  limit "$groups/v2/sys/fs/cgroup/jobs/memory.max" 40000000
  refused "this process can have 40 MB (the control group's memory.max)" \
    render --width 3000 --height 3000 --test-cgroup-root "$groups/v2" -o out/a.png
  printf '9:name=systemd:/\n4:cpu,memory:/box\n0::/\n' >"$groups/v1-cgroup"
  limit "$groups/v1/proc/self/cgroup" "$(cat "$groups/v1-cgroup")"
  limit "$groups/v1/sys/fs/cgroup/memory/box/memory.memsw.limit_in_bytes" 30000000
  limit "$groups/v1/sys/fs/cgroup/memory/box/memory.limit_in_bytes" 20000000
  refused "this process can have 30 MB (the control group's memory.memsw.limit_in_bytes)" \
    render --width 3000 --height 3000 --test-cgroup-root "$groups/v1" -o out/a.png
  rm "$groups/v1/sys/fs/cgroup/memory/box/memory.memsw.limit_in_bytes"
  if [ "$(grep -vc '^Filename' /proc/swaps)" -eq 0 ]; then
    refused "this process can have 20 MB (the control group's memory.limit_in_bytes)" \
      render --width 3000 --height 3000 --test-cgroup-root "$groups/v1" -o out/a.png
  fi
  limit "$groups/v1/sys/fs/cgroup/memory/box/memory.limit_in_bytes" 9223372036854771712
  "${wm[@]}" render --width 3000 --height 3000 --test-cgroup-root "$groups/v1" -o unlimited.png 2>stderr ||
    fail "v1's no limit refused: $(cat stderr)"
fi

# A PNG through a named pipe is read whole first, as standard input is, and gives the same result.
if [ -z "${WISP_WINE:-}" ]; then
  "${wm[@]}" render --input photo.png -o direct.png 2>/dev/null || fail "render photo.png"
  mkfifo piped.png
  cat photo.png >piped.png &
  "${wm[@]}" render --input piped.png -o through-pipe.png 2>stderr || fail "a PNG through a pipe: $(cat stderr)"
  wait
  cmp -s direct.png through-pipe.png || fail "a PNG through a pipe renders differently"
fi

# Standard input: refused at its first bytes unless they are a PNG signature, however much follows.
head -c 100000000 /dev/zero >zeros
refused "standard input is not a PNG file" render --input - -o out/a.png <zeros
# A signature and then more than memory holds.
{ printf '\211PNG\r\n\032\n'; cat zeros; } >endless.png
refused "standard input holds more than the 50 MB of memory this process can have" \
  render --input - --test-memory 50000000 -o out/a.png <endless.png
# The real limit, and /dev/zero without end.
if [ -z "${WISP_WINE:-}" ] && [ -z "$sanitized" ]; then
  (
    ulimit -v 400000
    refused "standard input is not a PNG file" render --input - -o out/a.png </dev/zero
    refused "its address-space limit, ulimit -v" render --width 15000 --height 15000 --mode gray8 -o out/a.png
    refused "standard input holds more than the" render --input - -o out/a.png < <(printf '\211PNG\r\n\032\n'; cat /dev/zero)
    exit "$failures"
  ) || failures=$((failures + $?))
  (
    ulimit -d 300000
    refused "its data-size limit, ulimit -d" render --width 15000 --height 15000 --mode gray8 -o out/a.png
    exit "$failures"
  ) || failures=$((failures + $?))
fi

[ "$failures" -eq 0 ] && echo "all input cases passed"
exit $((failures > 0))
