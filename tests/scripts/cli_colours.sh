# Colours as people write them: #rgb, #rrggbb, #rrrrggggbbbb, CSS colour names in any letter
# case, and R,G,B of 16-bit components. Each form must render exactly as the R,G,B it stands for,
# as foreground and as background; anything else is refused with the forms listed.
source "$2/tests/scripts/lib/prelude.sh" "$@"

canvas=(render --width 9 --height 7 --mode rgb48)
render() { "${wm[@]}" "${canvas[@]}" --fg "$1" --bg "$2" -o "$3"; }
# FORM R,G,B
while read -r form rgb; do
  render "$rgb" 0,0,0 want-fg.raw && render "$form" 0,0,0 got-fg.raw || { fail "$form: render"; continue; }
  cmp -s want-fg.raw got-fg.raw || fail "--fg $form is not $rgb"
  render 0,0,0 "$rgb" want-bg.raw && render 0,0,0 "$form" got-bg.raw || { fail "$form: render"; continue; }
  cmp -s want-bg.raw got-bg.raw || fail "--bg $form is not $rgb"
done <<'EOF_CASES'
#f80 65535,34952,0
#FfF 65535,65535,65535
#1b2a49 6939,10794,18761
#00ff7f 0,65535,32639
#123456789abc 4660,22136,39612
#FFFF00000001 65535,0,1
navy 0,0,32896
SteelBlue 17990,33410,46260
rebeccapurple 26214,13107,39321
gray 32896,32896,32896
grey 32896,32896,32896
lightgoldenrodyellow 64250,64250,53970
yellowgreen 39578,52685,12850
EOF_CASES

for bad in '#12' '#1234' '#12345g' '#1234567890abc' 'navyblue' '' 'rgb(1,2,3)' '1,2'; do
  "${wm[@]}" "${canvas[@]}" --fg "$bad" -o bad.raw 2>stderr
  [ $? -eq 1 ] && [ ! -e bad.raw ] && grep -qF "'$bad' is not a colour: give #rgb, #rrggbb, #rrrrggggbbbb" stderr &&
    grep -qF "a CSS colour name" stderr || fail "--fg '$bad': $(cat stderr)"
done
"${wm[@]}" "${canvas[@]}" --bg 1,2,65536 -o bad.raw 2>stderr
grep -qF "'65536' is outside 0..65535" stderr || fail "a component beyond 16 bits: $(cat stderr)"

[ "$failures" -eq 0 ] && echo "all colour cases passed"
exit $((failures > 0))
