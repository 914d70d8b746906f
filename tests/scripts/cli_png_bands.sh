# PNGs large enough to be written in several bands (each deflated on its own, an IDAT chunk
# each): every mode with and without alpha reads back as the host buffer, through pngtool and
# through libpng; the bytes are the same on one thread and on several, to a file and to standard
# output; the chunks of the input stand where they stood.
source "$2/tests/scripts/lib/prelude.sh" "$@"

# mode alpha width height: about 256 KiB of rows make a band.
cases="gray8:0:1000:1100 gray8:1:333:901 rgb8:0:640:480 rgb8:1:701:333 gray16:0:512:700 gray16:1:300:500
rgb48:0:600:400 rgb48:1:257:380"
# Emulated: one case of each sample size, with and without alpha (the writer and zlib are the
# same code in every mode).
[ -n "$emulated" ] && cases="gray8:1:333:901 rgb48:0:600:400"
for entry in $cases; do
  IFS=: read -r mode alpha width height <<<"$entry"
  name="$mode-$alpha"
  layout=(--width "$width" --height "$height" --mode "$mode")
  [ "$alpha" = 1 ] && layout+=(--alpha)
  flags=("${layout[@]}" --scale 7 --z 3)
  "${wm[@]}" render "${flags[@]}" -o "$name.png" || { fail "$name: render to PNG"; continue; }
  "${wm[@]}" render "${flags[@]}" -o "$name.raw" || { fail "$name: render to raw"; continue; }
  bands=$($png idat "$name.png") || { fail "$name: $bands"; continue; }
  [ "$bands" -ge 3 ] || fail "$name: $bands IDAT chunks, wanted several bands"
  $png check "$name.png" "$name.raw" "$mode" "$alpha" || fail "$name: pngtool reads other samples"
  # libpng: read back and written as raw, only the top left pixel filtered again.
  "${wm[@]}" render --input "$name.png" --rect 0,0,1,1 -o "$name-libpng.raw" || { fail "$name: libpng read"; continue; }
  "${wm[@]}" render --input "$name.raw" "${layout[@]}" --rect 0,0,1,1 -o "$name-direct.raw" ||
    { fail "$name: raw read"; continue; }
  cmp -s "$name-libpng.raw" "$name-direct.raw" || fail "$name: libpng reads other samples"
  "${wm[@]}" render "${flags[@]}" --threads 1 -o "$name-1.png" || fail "$name: one thread"
  cmp -s "$name.png" "$name-1.png" || fail "$name: one thread writes other bytes"
  "${wm[@]}" render "${flags[@]}" --threads 5 -o - >"$name-stdout.png" || fail "$name: standard output"
  cmp -s "$name.png" "$name-stdout.png" || fail "$name: standard output has other bytes"
  rm -f "$name"*
done

# Kept chunks around many bands.
"${wm[@]}" render --width 900 --height 700 --mode rgb48 --alpha -o plain.png || fail "render plain.png"
$png tag plain.png tagged.png
$png chunks tagged.png >want.txt
"${wm[@]}" render --input tagged.png --rect 10,10,600,800 -o tagged-out.png || fail "render tagged"
$png chunks tagged-out.png >got.txt
[ "$(grep -c before want.txt) $(grep -c after want.txt)" = "6 1" ] || fail "the tagged fixture: $(cat want.txt)"
cmp -s want.txt got.txt || fail "chunks not kept: $(diff want.txt got.txt | tr '\n' ' ')"
bands=$($png idat tagged-out.png) && [ "$bands" -ge 10 ] || fail "tagged: $bands IDAT chunks"

[ "$failures" -eq 0 ] && echo "all band cases passed"
exit $((failures > 0))
