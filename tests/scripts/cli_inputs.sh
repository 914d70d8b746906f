# What wispmarble takes in without refusing it: values outside the dialog's ranges and a
# WISP_THREADS that is no thread count render as given with one warning each. With WISP_WINE
# set, through the Win32 wispmarble.exe and the real module under Wine.
source "$2/tests/scripts/lib/prelude.sh" "$@"
canvas=(render --width 8 --height 8)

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

[ "$failures" -eq 0 ] && echo "all input cases passed"
exit $((failures > 0))
