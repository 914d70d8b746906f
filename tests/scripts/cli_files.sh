# PNG and raw files: what wispmarble writes is the host's buffer, and reading its own output
# (or other PNG layouts) gives back the buffer it describes.
source "$2/tests/scripts/lib/prelude.sh" "$@"

bytes_per_pixel() {  # MODE ALPHA
  local planes=3 bytes=1
  case $1 in gray*) planes=1 ;; esac
  case $1 in *16|*48) bytes=2 ;; esac
  echo $(((planes + $2) * bytes))
}

# Every mode with and without alpha: the PNG holds the raw buffer's samples (16-bit ones scaled
# to 0..65535); reading the PNG or the raw file back and filtering only pixel (0, 0), which
# samples the same noise as in the first run, reproduces the raw file byte for byte.
params=(--x 5 --y -7 --z 3 --fg '#336699' --bg 65535,30000,0)
for mode in gray8 rgb8 gray16 rgb48; do
  for alpha in 0 1; do
    flags=(--width 23 --height 17 --mode "$mode")
    [ "$alpha" = 1 ] && flags+=(--alpha)
    name="$mode-a$alpha"
    "${wm[@]}" render "${flags[@]}" "${params[@]}" -o "$name.raw" || { fail "$name: render to raw"; continue; }
    "${wm[@]}" render "${flags[@]}" "${params[@]}" -o "$name.png" || { fail "$name: render to png"; continue; }
    size=$(stat -c %s "$name.raw")
    [ "$size" -eq $((23 * 17 * $(bytes_per_pixel "$mode" "$alpha"))) ] || fail "$name.raw has $size bytes"
    $png check "$name.png" "$name.raw" "$mode" "$alpha" || fail "$name.png does not hold the raw buffer"
    "${wm[@]}" render --input "$name.png" --rect 0,0,1,1 "${params[@]}" -o "$name-from-png.raw" &&
      cmp -s "$name.raw" "$name-from-png.raw" || fail "$name: PNG read back differs"
    "${wm[@]}" render --input "$name.raw" "${flags[@]:2}" --width 23 --height 17 --rect 0,0,1,1 "${params[@]}" \
      -o "$name-from-raw.raw" && cmp -s "$name.raw" "$name-from-raw.raw" || fail "$name: raw read back differs"
  done
done

# Other PNG layouts: palette with tRNS, 1-bit gray, 16-bit gray with alpha, 8-bit RGBA, 16-bit
# RGB interlaced. Filtering pixel (0, 0) only leaves every other byte as read; the transparency
# plane is never filtered.
for kind in palette-trns:rgb8:1 gray1:gray8:0 gray-alpha16:gray16:1 rgba8:rgb8:1 interlaced-rgb16:rgb48:0; do
  IFS=: read -r fixture mode alpha <<<"$kind"
  $png make "$fixture" "$fixture.png" "$fixture-expected.raw" || { fail "$fixture: fixture"; continue; }
  skip=$(bytes_per_pixel "$mode" "$alpha")
  "${wm[@]}" render --input "$fixture.png" --rect 0,0,1,1 -o "$fixture.raw" || { fail "$fixture: render"; continue; }
  size=$(stat -c %s "$fixture.raw")
  [ "$size" -eq "$(stat -c %s "$fixture-expected.raw")" ] || fail "$fixture: read as the wrong layout ($size bytes)"
  cmp -s -i "$skip" "$fixture.raw" "$fixture-expected.raw" || fail "$fixture: samples read wrongly"
  if [ "$alpha" = 1 ]; then
    # Pixel (0, 0) itself keeps its transparency sample.
    alpha_bytes=1
    case $mode in *16|*48) alpha_bytes=2 ;; esac
    cmp -s -i $((skip - alpha_bytes)) -n "$alpha_bytes" "$fixture.raw" "$fixture-expected.raw" ||
      fail "$fixture: the filtered pixel's transparency changed"
  fi
done

# An existing output is replaced only by a complete new file.
echo previous >replace.png
"${wm[@]}" render --width 3 --height 2 -o replace.png || fail "render replace.png"
"${wm[@]}" render --width 3 --height 2 -o replace.raw || fail "render replace.raw"
$png check replace.png replace.raw rgb8 0 || fail "an existing output was not replaced"
[ -z "$(ls -A | grep '\.tmp$')" ] || fail "temporary files left: $(ls -A | grep '\.tmp$')"

# A photograph's colour information and text survive filtering: every chunk the input had beside
# its pixels (iCCP or sRGB, gAMA, cHRM, pHYs, tEXt, zTXt, iTXt) stands in the output byte for
# byte, before or after the image data as it stood.
for fixture in tagged-srgb tagged-icc; do
  $png make "$fixture" "$fixture.png" "$fixture-expected.raw" || { fail "$fixture: fixture"; continue; }
  "${wm[@]}" render --input "$fixture.png" --rect 0,0,2,2 -o "$fixture-out.png" || { fail "$fixture: render"; continue; }
  $png chunks "$fixture.png" >want.txt
  $png chunks "$fixture-out.png" >got.txt
  [ "$(wc -l <want.txt)" -ge 6 ] || fail "$fixture: the fixture has too few chunks"
  cmp -s want.txt got.txt || fail "$fixture: chunks not kept: $(diff want.txt got.txt | tr '\n' ' ')"
  "${wm[@]}" render --input "$fixture-out.png" --rect 0,0,2,2 -o "$fixture-again.png" &&
    $png chunks "$fixture-again.png" | cmp -s want.txt - || fail "$fixture: chunks lost on the second pass"
done
# Beyond libpng's own limits too: a colour profile of 9 MB and 1500 text chunks.
python3 - many-chunks.png "$source_dir/tests/scripts" <<'PY'
import random, sys
sys.path.insert(0, sys.argv[2])
from pngtool import chunk, encode
profile = b"large\0\0" + random.Random(5).randbytes(9_000_000)
texts = b"".join(chunk(b"tEXt", b"Comment\0note %d" % k) for k in range(1500))
open(sys.argv[1], "wb").write(encode(3, 2, 8, 2, [bytes(9)] * 2, chunk(b"iCCP", profile) + texts))
PY
"${wm[@]}" render --input many-chunks.png -o many-chunks-out.png || fail "render many-chunks.png"
$png chunks many-chunks.png >want.txt
$png chunks many-chunks-out.png >got.txt
[ "$(wc -l <want.txt)" -eq 1501 ] && cmp -s want.txt got.txt ||
  fail "many chunks: $(wc -l <got.txt) of $(wc -l <want.txt) kept, iCCP: $(grep -c iCCP got.txt)"
# A blank canvas has none.
"${wm[@]}" render --width 3 --height 2 -o blank.png && [ -z "$($png chunks blank.png)" ] || fail "chunks on a blank canvas"

# Every 16-bit value through the host's 0..32768 and back: half come back one off, none further.
python3 - all16.png "$source_dir/tests/scripts" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[2])
from pngtool import encode
rows = [b"".join(struct.pack(">H", r * 256 + c) for c in range(256)) for r in range(256)]
open(sys.argv[1], "wb").write(encode(256, 256, 16, 0, rows))
PY
"${wm[@]}" render --input all16.png --rect 0,0,1,1 -o all16-out.png || fail "render all16.png"
python3 - all16-out.png "$source_dir/tests/scripts" <<'PY' || fail "16-bit values do not come back as documented"
import struct, sys
sys.path.insert(0, sys.argv[2])
from pngtool import decode
rows = decode(open(sys.argv[1], "rb").read())[4]
values = [v for row in rows for (v,) in struct.iter_unpack(">H", row)]
moved = [v - k for k, v in enumerate(values) if k > 0 and v != k]
assert len(moved) == 32767 and set(moved) == {-1, 1}, (len(moved), set(moved))
PY

# The longest names a folder allows: the temporary file beside them still fits.
long=$(printf 'n%.0s' $(seq 245)).png
"${wm[@]}" render --width 3 --height 2 --record "$(printf 'r%.0s' $(seq 245)).txt" -o "$long" ||
  fail "a legal output name of ${#long} characters"
[ -s "$long" ] || fail "the ${#long}-character output is missing"

# The recording and the output are written together, and only when the run succeeds.
rm -f rec.txt
"${wm[@]}" render --width 3 --height 2 --record rec.txt -o missing/out.png 2>/dev/null && fail "writing into a missing folder"
[ ! -e rec.txt ] || fail "the recording was written although the output could not be"
"${wm[@]}" render --width 3 --height 2 --record missing/rec.txt -o out.png 2>/dev/null && fail "recording into a missing folder"
[ ! -e out.png ] || fail "the output was written although the recording could not be"
# The output's rename fails (a folder stands under its name) after the recording's succeeded.
mkdir folder.png
"${wm[@]}" render --width 3 --height 2 --record rec.txt -o folder.png 2>/dev/null && fail "writing over a folder"
[ ! -e rec.txt ] || fail "the recording stayed although the output could not be renamed"
rmdir folder.png
"${wm[@]}" render --width 3 --height 2 --record - -o out.png >stdout.txt || fail "--record -"
grep -qx '"Octv" long 5' stdout.txt && [ -s out.png ] || fail "--record - wrote: $(cat stdout.txt)"
[ -z "$(ls -A | grep '\.tmp$')" ] || fail "temporary files left: $(ls -A | grep '\.tmp$')"

[ "$failures" -eq 0 ] && echo "all file cases passed"
exit $((failures > 0))
