# --threads and WISP_THREADS: every thread count writes the same bytes; bad counts are refused.
source "$2/tests/scripts/lib/prelude.sh" "$@"

cases=(
  "--width 300 --height 217 --mode rgb8"
  "--width 131 --height 250 --mode rgb48 --alpha --octaves 10 --x -1000 --y 999 --z 321"
  "--width 77 --height 120 --mode gray16 --octaves 19 --gain -0.9 --lacunarity -2"
  "--width 64 --height 101 --mode gray8 --alpha --scale 0.0000001"
)
i=0
for flags in "${cases[@]}"; do
  i=$((i + 1))
  # shellcheck disable=SC2086
  "${wm[@]}" render $flags --threads 1 -o "one-$i.raw" || { fail "case $i: --threads 1"; continue; }
  for n in 2 7 64; do
    # shellcheck disable=SC2086
    "${wm[@]}" render $flags --threads "$n" -o "many-$i.raw" && cmp -s "one-$i.raw" "many-$i.raw" ||
      fail "case $i: --threads $n differs from one thread"
  done
  # shellcheck disable=SC2086
  WISP_THREADS=5 "${wm[@]}" render $flags -o "env-$i.raw" && cmp -s "one-$i.raw" "env-$i.raw" ||
    fail "case $i: WISP_THREADS=5 differs from one thread"
done

for bad in 0 65 -3 two ""; do
  if "${wm[@]}" render --width 8 --height 8 --threads "$bad" -o bad.raw 2>err.txt; then
    fail "--threads '$bad' was accepted"
  fi
  grep -q -- "--threads" err.txt || fail "--threads '$bad': the message does not name the flag"
  [ ! -e bad.raw ] || fail "--threads '$bad' wrote a file"
done

[ "$failures" -eq 0 ] && echo "all thread cases passed"
exit $((failures > 0))
