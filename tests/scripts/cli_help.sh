# Every --help fits 80 columns and names every flag the command takes; the dialog's names agree
# with the flags: --dimension is --lacunarity, and each parameter flag names its dialog control.
source "$2/tests/scripts/lib/prelude.sh" "$@"

for command in "" render about list; do
  # shellcheck disable=SC2086
  "${wm[@]}" $command --help >help.txt 2>&1 || fail "wispmarble $command --help failed"
  wide=$(tr -d '\r' <help.txt | awk 'length($0) > 80 { print length($0) ": " $0 }')
  [ -z "$wide" ] || fail "wispmarble $command --help is wider than 80 columns: $wide"
  [ -s help.txt ] || fail "wispmarble $command --help is empty"
done

"${wm[@]}" render --help | tr -d '\r' >render.txt
for flag in --input --width --height --mode --alpha --rect --fg --bg --scale --x --y --z --octaves --lacunarity \
  --dimension --gain --play --record --dialog --host --proxy --plugin --output --help; do
  grep -qe "$flag\b" render.txt || fail "render --help does not show $flag"
done
for control in "magnification, 1st slider" "XPos, 2nd slider" "YPos, 3rd slider" "ZPos, 4th slider" \
  "octave," "fractal dimension, 6th slider" "gain, 7th slider"; do
  grep -qF "$control" render.txt || fail "render --help does not name the dialog's $control"
done
# The usage lines name every flag but the aliases and the help.
usage=$(sed '/^$/q' render.txt)
for flag in --input --width --height --mode --alpha --rect --fg --bg --scale --x --y --z --octaves --lacunarity \
  --gain --play --record --dialog --host --proxy --plugin --threads; do
  grep -qe "$flag\b" <<<"$usage" || fail "render's usage lines leave out $flag"
done
# Debian 12's ImageMagick is version 6: its program is convert.
grep -qF "convert png:- out.jpg" render.txt || fail "render --help's pipe example is not through convert"
grep -q "magick" render.txt && fail "render --help names magick, which Debian 12 lacks"

# No arguments: the short usage on stderr, status 1, not every command's flags.
"${wm[@]}" >bare.out 2>bare.err
status=$?
[ "$status" -eq 1 ] || fail "no arguments: status $status"
[ -s bare.out ] && fail "no arguments: wrote to stdout"
lines=$(wc -l <bare.err)
{ [ "$lines" -le 15 ] && grep -qF "usage: wispmarble COMMAND" bare.err && grep -qF -- "--help" bare.err; } ||
  fail "no arguments: not the short usage ($lines lines)"

grep -qF "WISP_XVFB=1" render.txt || fail "render --help does not say how to ask for an invisible display"

canvas=(render --width 31 --height 9)
"${wm[@]}" "${canvas[@]}" --lacunarity 1.7 -o lacunarity.raw && "${wm[@]}" "${canvas[@]}" --dimension 1.7 -o dimension.raw &&
  "${wm[@]}" "${canvas[@]}" --dimension=1.7 -o dimension-inline.raw || fail "render with --dimension"
cmp -s lacunarity.raw dimension.raw && cmp -s lacunarity.raw dimension-inline.raw ||
  fail "--dimension is not --lacunarity"
"${wm[@]}" "${canvas[@]}" -o default.raw
cmp -s default.raw dimension.raw && fail "--dimension changed nothing"

[ "$failures" -eq 0 ] && echo "all help cases passed"
exit $((failures > 0))
