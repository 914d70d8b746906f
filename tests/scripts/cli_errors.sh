# wispmarble refuses bad invocations and inputs with one message, exit status 1, and no file.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
wm="$build/wispmarble"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
o="$work/out/result.png"
failures=0

# Fixtures: a good PNG, a text file named .png, a PNG cut short inside its image data, a raw file
# of 10 bytes.
"$wm" render --width 4 --height 4 -o "$work/good.png" || { echo "cannot make the fixture"; exit 1; }
echo "not a picture" >"$work/text.png"
head -c 60 "$work/good.png" >"$work/short.png"
head -c 10 /dev/zero >"$work/ten.raw"

# expect STATUS FRAGMENT ARGS...: the status, a message on stderr holding FRAGMENT, nothing written.
expect() {
  local status=$1 fragment=$2
  shift 2
  "$wm" "$@" >"$work/stdout" 2>"$work/stderr"
  local got=$?
  local listing
  listing=$(ls -A "$work/out")
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$fragment" "$work/stderr" || [ -n "$listing" ] ||
     [ "$(wc -l <"$work/stderr")" -ne 1 ]; then
    echo "FAIL: wispmarble $* -> status $got (want $status), files [$listing]"
    sed 's/^/  stderr: /' "$work/stderr"
    failures=$((failures + 1))
  fi
  rm -rf "$work/out"/* "$work/out"/.[!.]* 2>/dev/null
}

canvas=(render --width 4 --height 4)
expect 1 "give the output file with -o" "${canvas[@]}"
expect 1 "unknown command 'paint'" paint -o "$o"
expect 1 "unknown flag --bogus" "${canvas[@]}" --bogus -o "$o"
expect 1 "unexpected argument 'stray'" "${canvas[@]}" stray -o "$o"
expect 1 "--width needs a value" render -o "$o" --width
expect 1 "--alpha takes no value" "${canvas[@]}" --alpha=1 -o "$o"
expect 1 "beyond the largest document, 2000000" render --width 2000001 --height 4 -o "$o"
expect 1 "beyond the largest document, 2000000" render --width 4 --height 3000000 -o "$o"
expect 1 "--host pspi: GIMP (PSPI) has no 32-bit coordinates" render --width 40000 --height 4 --host pspi -o "$o"
expect 1 "--width: '0' is outside 1..2000000 (" render --width 0 --height 4 -o "$o"
expect 1 "give --input FILE, or --width and --height" render --width 4 -o "$o"
expect 1 "'cmyk8' is not one of" "${canvas[@]}" --mode cmyk8 -o "$o"
expect 1 "--fg: '#12345' is not a colour" "${canvas[@]}" --fg '#12345' -o "$o"
expect 1 "--fg: '#12345g' is not a colour" "${canvas[@]}" --fg '#12345g' -o "$o"
expect 1 "--bg: '1,2' is not a colour" "${canvas[@]}" --bg 1,2 -o "$o"
expect 1 "--fg: '70000' is outside 0..65535" "${canvas[@]}" --fg 70000,0,0 -o "$o"
expect 1 "--scale: the scale must not be 0" "${canvas[@]}" --scale 0 -o "$o"
expect 1 "--scale: 'nan' is not a number" "${canvas[@]}" --scale nan -o "$o"
expect 1 "--lacunarity: ' 2' is not a number" "${canvas[@]}" --lacunarity ' 2' -o "$o"
expect 1 "--gain: '1e40' is out of range" "${canvas[@]}" --gain 1e40 -o "$o"
expect 1 "--octaves: '40000' is outside -32768..32767" "${canvas[@]}" --octaves 40000 -o "$o"
expect 1 "--x: '1.5' is not an integer" "${canvas[@]}" --x 1.5 -o "$o"
expect 1 "--host: 'gimp' is not one of" "${canvas[@]}" --host gimp -o "$o"
expect 1 "--rect 0,0,5,4 is not a non-empty rectangle inside the 4x4 image" "${canvas[@]}" --rect 0,0,5,4 -o "$o"
expect 1 "--rect 2,2,2,3 is not a non-empty rectangle" "${canvas[@]}" --rect 2,2,2,3 -o "$o"
expect 1 "--rect -1,0,2,2 is not a non-empty rectangle" "${canvas[@]}" --rect -1,0,2,2 -o "$o"
expect 1 "--rect: '1,2,3' is not a rectangle" "${canvas[@]}" --rect 1,2,3 -o "$o"
expect 1 "must end in .png or .raw (other formats through a pipe: wispmarble render ... -o - | convert png:- FILE)" \
  "${canvas[@]}" -o "$work/out/result.jpg"
expect 1 "cannot write $work/missing/result.png" "${canvas[@]}" -o "$work/missing/result.png"
expect 1 "cannot read $work/none.png" render --input "$work/none.png" -o "$o"
expect 1 "--input $work/good.tiff: the file name must end in .png or .raw (other formats through a pipe: convert FILE png:-" \
  render --input "$work/good.tiff" -o "$o"
expect 1 "$work/text.png is not a PNG file" render --input "$work/text.png" -o "$o"
expect 1 "$work/short.png: the file ends early" render --input "$work/short.png" -o "$o"
expect 1 "holds 10 bytes, but 4x4 rgb8 needs 48" render --input "$work/ten.raw" --width 4 --height 4 -o "$o"
expect 1 "holds 10 bytes, but 4x4 gray16 with alpha needs 64" render --input "$work/ten.raw" --width 4 --height 4 --mode gray16 --alpha -o "$o"
expect 1 "a .raw input needs --width and --height" render --input "$work/ten.raw" -o "$o"
expect 1 "a PNG input brings its own size and mode" render --input "$work/good.png" --mode gray8 -o "$o"
expect 1 "--plugin: this build links the plug-in" "${canvas[@]}" --plugin "$work/x.8bf" -o "$o"
expect 1 "--record $work/out/./result.png and -o $o name the same file" "${canvas[@]}" --record "$work/out/./result.png" -o "$o"
expect 1 "--record - and -o - name the same file" "${canvas[@]}" --record - -o -

# PNG headers that lie: one row of pixels behind a header of 32767x32767 16-bit RGBA (8.6 GB)
# is refused from its size alone, and so is one whose file other chunks fill (a private chunk,
# a text chunk in an interlaced one, whose pixels would be allocated at once): only the image
# data counts. With image data large enough to hold such an image, the pixels are allocated
# only as rows arrive, so that the missing rows end it, not the memory; without the room its
# layout needs, it is refused from its header.
python3 "$source_dir/tests/scripts/pngtool.py" lie "$work/liar.png" 32767 32767 0
python3 "$source_dir/tests/scripts/pngtool.py" lie "$work/padded-liar.png" 20000 20000 4000000
python3 "$source_dir/tests/scripts/pngtool.py" lie "$work/interlaced-liar.png" 12000 12000 2000000 interlaced
python3 "$source_dir/tests/scripts/pngtool.py" lie "$work/big-liar.png" 20000 20000 4000000 idat
(
  # Under AddressSanitizer a limit on address space can't be set.
  limited=
  grep -q '^WISP_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null || { ulimit -v 600000; limited=1; }
  expect 1 "liar.png: its header declares 32767x32767 pixels, more than its 276 bytes of image data can hold" \
    render --input "$work/liar.png" -o "$o"
  expect 1 "padded-liar.png: its header declares 20000x20000 pixels, more than its 178 bytes of image data can hold" \
    render --input "$work/padded-liar.png" -o "$o"
  expect 1 "interlaced-liar.png: its header declares 12000x12000 pixels, more than its 116 bytes of image data can hold" \
    render --input "$work/interlaced-liar.png" -o "$o"
  # The memory check, told that there is room, lets the reader meet the missing rows.
  expect 1 "big-liar.png: Not enough image data" render --input "$work/big-liar.png" --test-memory 20000000000 -o "$o"
  [ -z "$limited" ] || expect 1 "big-liar.png: the 20000x20000 rgb48 image with alpha needs about 4.8 GB of memory" \
    render --input "$work/big-liar.png" -o "$o"
  exit "$failures"
) || failures=$((failures + $?))

# Beyond the memory the process may have: the document itself, and a document that fits while
# the run's buffers do not. AddressSanitizer reserves more address space than such a limit allows.
if ! grep -q '^WISP_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  ulimit -v 1000000
  expect 1 "the 30000x30000 rgb48 image with alpha needs about 10.8 GB of memory, but this process can have" \
    render --width 30000 --height 30000 --mode rgb48 --alpha -o "$o"
  expect 1 "the 15000x15000 gray8 image needs about 1.1 GB of memory, but this process can have" \
    render --width 15000 --height 15000 --mode gray8 -o "$o"
fi

[ "$failures" -eq 0 ] && echo "all error cases passed"
exit $((failures > 0))
