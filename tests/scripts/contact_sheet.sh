# scripts/contact-sheet.py renders its sheet through wispmarble: the sheet has one row per
# parameter and five tiles in each, every tile is the render of its flag and value, and the
# label below it is drawn.
source "$2/tests/scripts/lib/prelude.sh" "$@"

python3 "$source_dir/scripts/contact-sheet.py" "${wm[0]}" sheet.png 40 20 || fail "the script failed"
"${wm[0]}" render --width 40 --height 20 --mode rgb8 --fg '#1b2a49' --bg '#e8eef7' --gain 0.7 -o tile.raw ||
  fail "render the tile"
python3 - sheet.png tile.raw "$source_dir/tests/scripts" <<'PY' || fail "the sheet does not hold the renders"
import sys
sys.path.insert(0, sys.argv[3])
from pngtool import decode
width, height, _, _, rows = decode(open(sys.argv[1], "rb").read())
gap, label = 8, 7 * 2 + 10
assert (width, height) == (gap + 5 * (40 + gap), gap + 4 * (20 + label + gap)), (width, height)
# --gain 0.7: the fourth tile of the fourth row.
x0, y0 = gap + 3 * (40 + gap), gap + 3 * (20 + label + gap)
tile = open(sys.argv[2], "rb").read()
for y in range(20):
    got = rows[y0 + y][x0 * 3:(x0 + 40) * 3]
    assert got == tile[y * 120:(y + 1) * 120], "row %d of the tile differs" % y
under = b"".join(rows[y0 + 20:y0 + 20 + label])
assert b"\x1b\x2a\x49" in under, "no label below the tiles"
PY
[ "$failures" -eq 0 ] && echo "the contact sheet is as rendered"
exit $((failures > 0))
