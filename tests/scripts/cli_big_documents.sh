# Documents beyond 16 bits a side through the host's 32-bit coordinates: a 40000 x 64 and a
# 64 x 300000 render give the bytes of the plain scalar path (WISP_KERNEL=plain) in one band, in
# bands of a small maxSpace, and streamed row by row to the file instead of held; PNG streamed
# as written whole. With WISP_WINE set, through wispmarble.exe and the real module under Wine.
source "$2/tests/scripts/lib/prelude.sh" "$@"

sizes=("40000 64" "64 300000")
# Emulated (QEMU, 12 to 15 times slower): sides still beyond 16 bits, signed and unsigned.
[ -n "$emulated" ] && sizes=("40000 8" "8 70000")
for size in "${sizes[@]}"; do
  read -r width height <<<"$size"
  canvas=(render --width "$width" --height "$height" --fg '#20304a' --bg '#f0e0c0' --octaves 4 --x 9 --y -3)
  WISP_KERNEL=plain "${wm[@]}" "${canvas[@]}" -o plain.raw || { fail "$size: the plain path"; continue; }
  for way in "" "--test-max-space 3000000" "--stream" "--stream --test-max-space 3000000"; do
    # shellcheck disable=SC2086
    "${wm[@]}" "${canvas[@]}" $way -o out.raw || { fail "$size $way: status $?"; continue; }
    cmp -s out.raw plain.raw || fail "$size $way: not the plain path's bytes"
  done
  rm -f ./*.raw
done

# PNG streamed row by row holds the samples of the document held whole.
for mode in rgb8 gray16; do
  canvas=(render --width 40000 --height 16 --mode "$mode" --alpha --octaves 3)
  "${wm[@]}" "${canvas[@]}" -o held.raw || fail "$mode: held"
  "${wm[@]}" "${canvas[@]}" --stream -o streamed.png || fail "$mode: streamed PNG"
  $png check streamed.png held.raw "$mode" 1 || fail "$mode: the streamed PNG is not the held document"
  rm -f held.raw streamed.png
done

# A filter rectangle beyond 16 bits: the bytes outside it stay as the blank canvas had them.
"${wm[@]}" render --width 40000 --height 3 --rect 1,32000,3,39990 --test-max-space 3000000 -o part.raw ||
  fail "a rectangle beyond 16 bits"
python3 - <<'PY' || fail "the rectangle beyond 16 bits is not where it belongs"
data = open("part.raw", "rb").read()
row = 40000 * 3
assert len(data) == 3 * row
assert data[:row] == bytes(row), "row 0 is not blank"
assert data[row:row + 32000 * 3] == bytes(32000 * 3), "left of the rectangle is not blank"
assert data[row + 39990 * 3:2 * row] == bytes(10 * 3), "right of the rectangle is not blank"
assert data[row + 32000 * 3:row + 32000 * 3 + 3] != bytes(3), "the rectangle is blank"
PY

[ "$failures" -eq 0 ] && echo "big documents give the plain path's bytes, banded, streamed or not"
exit $((failures > 0))
