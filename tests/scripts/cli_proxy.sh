# After Effects proxies: --proxy 1/2 and 1/4 render the full-resolution document as After
# Effects' proxy of it, at that fraction of its size rounded up, with the pattern scaled to
# match the full render; --proxy 1 is the full render. With WISP_WINE set, a copy of the Win32
# program named AfterFX.exe, which the module takes for After Effects.
source "$2/tests/scripts/lib/prelude.sh" "$@"
ae=("${wm[@]}")
if [ -n "${WISP_WINE:-}" ]; then
  mkdir ae && cp "$build/wispmarble.exe" ae/AfterFX.exe && cp "$build/WispMarbleCloud.8bf" ae/
  ae=("$build/wine-run.sh" ae/AfterFX.exe)
fi

canvas=(render --host aftereffects --width 201 --height 99 --mode gray8 --scale 1.5 --octaves 3 --x 40)
"${ae[@]}" "${canvas[@]}" -o full.raw || fail "full render"
"${ae[@]}" "${canvas[@]}" --proxy 1 -o proxy1.raw || fail "--proxy 1"
cmp -s full.raw proxy1.raw || fail "--proxy 1 is not the full render"
for proxy in 1/2:101:50 1/4:51:25; do
  IFS=: read -r fraction width height <<<"$proxy"
  name=proxy-$width
  "${ae[@]}" "${canvas[@]}" --proxy "$fraction" -o "$name.raw" || { fail "--proxy $fraction"; continue; }
  [ "$(stat -c %s "$name.raw")" -eq $((width * height)) ] || fail "--proxy $fraction: not ${width}x$height"
  # A plain render of a canvas of the proxy's size, which the plug-in takes at full resolution.
  "${ae[@]}" render --host aftereffects --width "$width" --height "$height" --mode gray8 --scale 1.5 --octaves 3 \
    --x 40 -o "plain-$width.raw" || fail "plain ${width}x$height"
  # The proxy looks like the full render scaled down; the plain render of its size does not.
  python3 - full.raw "$name.raw" "plain-$width.raw" "$fraction" <<'PY' || fail "--proxy $fraction: the pattern does not match the full render"
import sys
full, proxy, plain = (open(p, "rb").read() for p in sys.argv[1:4])
f = {"1/2": 2, "1/4": 4}[sys.argv[4]]
w, h, pw = 201, 99, (201 + f - 1) // f
def scaled(r, c):
    cells = [full[y * w + x] for y in range(r * f, min(h, r * f + f)) for x in range(c * f, min(w, c * f + f))]
    return sum(cells) / len(cells)
rows = len(proxy) // pw
def difference(image):
    return sum(abs(image[r * pw + c] - scaled(r, c)) for r in range(rows) for c in range(pw)) / (rows * pw)
near, far = difference(proxy), difference(plain)
print("mean difference from the full render scaled down: proxy %.2f, plain %.2f" % (near, far))
sys.exit(0 if near < 8 and far > 2 * near else 1)
PY
done

# Only After Effects renders proxies, and only these.
"${wm[@]}" render --width 8 --height 8 --proxy 1/2 -o x.raw 2>stderr
[ $? -eq 1 ] && grep -qF "only After Effects renders proxies" stderr && [ ! -e x.raw ] || fail "--proxy without After Effects"
"${ae[@]}" render --host aftereffects --width 8 --height 8 --proxy 1/3 -o x.raw 2>stderr
[ $? -eq 1 ] && grep -qF "'1/3' is not one of 1, 1/2, 1/4" stderr || fail "--proxy 1/3: $(cat stderr)"

[ "$failures" -eq 0 ] && echo "all proxy cases passed"
exit $((failures > 0))
