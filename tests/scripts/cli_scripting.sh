# Recording and playback: --record writes the descriptor that the plug-in handed back at finish,
# --play hands a descriptor file in as the playback without the dialog; its keys override the
# parameter flags, keys that it lacks keep the flags' values. Playing a recording gives the
# recorded run's pixels. With WISP_WINE set, the Win32 program runs under Wine with the real .8bf.
source "$2/tests/scripts/lib/prelude.sh" "$@"

canvas=(render --width 37 --height 23 --mode rgb8 --fg '#336699' --bg 65535,52428,0)
params=(--scale 3.7 --lacunarity 1.9 --gain 0.61 --octaves 4 --x -37 --y 250 --z 12)

# The recording holds the seven values with which the image was filtered, the floats widened.
"${wm[@]}" "${canvas[@]}" "${params[@]}" --record rec.txt -o recorded.raw || fail "record run"
python3 - >expected.txt <<'EOF'
import struct
f = lambda v: repr(struct.unpack("<f", struct.pack("<f", v))[0])
print("# WispMarbleCloud scripting descriptor")
print('"Scl " doub ' + f(3.7))
print('"Lcny" doub ' + f(1.9))
print('"Gain" doub ' + f(0.61))
for key, value in (("Octv", 4), ("xpos", -37), ("ypos", 250), ("zpos", 12)):
    print('"%s" long %d' % (key, value))
EOF
cmp -s rec.txt expected.txt || fail "recorded descriptor: $(diff expected.txt rec.txt | tr '\n' ' ')"

# Played back over the defaults, or over other flags: the recorded run's pixels.
"${wm[@]}" "${canvas[@]}" --play rec.txt -o played.raw || fail "play run"
cmp -s recorded.raw played.raw || fail "playing the recording over the defaults gives other pixels"
"${wm[@]}" "${canvas[@]}" --scale 9 --octaves 1 --x 3 --play rec.txt -o played-over.raw || fail "play over flags"
cmp -s recorded.raw played-over.raw || fail "the recording does not override the flags"
"${wm[@]}" "${canvas[@]}" --play rec.txt --record rec2.txt -o replayed.raw || fail "record while playing"
cmp -s rec.txt rec2.txt || fail "recording a played run gives another descriptor"

# A partial descriptor changes only its keys.
printf '# by hand\n"Octv" long 2\n"xpos" long -32768\n' >partial.txt
"${wm[@]}" "${canvas[@]}" "${params[@]}" --play partial.txt --record partial-rec.txt -o partial.raw ||
  fail "partial play"
"${wm[@]}" "${canvas[@]}" "${params[@]}" --octaves 2 --x -32768 -o partial-flags.raw || fail "partial by flags"
cmp -s partial.raw partial-flags.raw || fail "a partial descriptor is not the flags with its keys changed"
grep -qx '"Octv" long 2' partial-rec.txt && grep -qx '"xpos" long -32768' partial-rec.txt &&
  grep -qx '"ypos" long 250' partial-rec.txt || fail "partial play recorded: $(tr '\n' ' ' <partial-rec.txt)"

# Unknown keys and the other types the file knows are handed in and skipped.
printf '"Octv" long 4\n"Gain" doub 0.61\n"host" bool true\n"what" doub 1e300\n' >extra.txt
"${wm[@]}" "${canvas[@]}" "${params[@]}" --play extra.txt -o extra.raw || fail "play with unknown keys"
cmp -s recorded.raw extra.raw || fail "unknown keys changed the pixels"

# A malformed or hostile file: exit status 1, the file and line named, no run, nothing written.
check_refused() {  # NAME CONTENT MESSAGE
  printf '%b' "$2" >"$1.txt"
  "${wm[@]}" "${canvas[@]}" --play "$1.txt" --record "$1-rec.txt" -o "$1.raw" 2>"$1.err"
  local status=$?
  [ "$status" -eq 1 ] || fail "$1: exit status $status"
  grep -qF "$3" "$1.err" || fail "$1: message '$(cat "$1.err")', expected '$3'"
  [ ! -e "$1.raw" ] && [ ! -e "$1-rec.txt" ] || fail "$1: something was written"
}
check_refused short-key '"Oct" long 5\n' 'short-key.txt: line 1: the key "Oct" has 3 characters, not 4'
check_refused bad-type '"Octv" long 5\n"Scl " float 2\n' 'line 2: unknown type "float"'
check_refused too-big '"Octv" long 2147483648\n' 'outside the 32-bit integer range'
check_refused nan '"Scl " doub nan\n' 'the value "nan" is not a decimal number'
# Played values keep the flags' rules (--scale 0, --x 70000, --gain -1e39 are refused too).
check_refused scale-huge '"Scl " doub 1e300\n' 'the played "Scl ": '"'1e+300' is out of range"
check_refused scale-zero '"Octv" long 5\n"Scl " doub 0\n' 'the played "Scl ": the scale must not be 0'
check_refused scale-minus-zero '"Scl " doub -0\n' 'the played "Scl ": the scale must not be 0'
check_refused gain-huge '"Gain" doub -1e39\n' 'the played "Gain": '"'-1e+39' is out of range"
check_refused x-wide '"xpos" long 70000\n' 'the played "xpos": '"'70000' is outside -32768..32767"
check_refused octaves-wide '"Octv" long -32769\n' 'the played "Octv": '"'-32769' is outside -32768..32767"
check_refused repeated '"Octv" long 5\n"Octv" long 6\n' 'line 2: the key "Octv" appeared already on line 1'
check_refused binary '\x89PNG\r\n\x1a\n\0\0' 'line 1: unexpected byte'
head -c 70000 /dev/zero | tr '\0' '#' >huge.txt
"${wm[@]}" "${canvas[@]}" --play huge.txt -o huge.raw 2>huge.err
[ $? -eq 1 ] && grep -qF 'larger than 65536 bytes' huge.err && [ ! -e huge.raw ] || fail "huge file: $(cat huge.err)"
"${wm[@]}" "${canvas[@]}" --play missing.txt -o missing.raw 2>missing.err
[ $? -eq 1 ] && grep -qF "missing.txt: can't be opened: No such file or directory" missing.err || fail "missing file: $(cat missing.err)"

# A run that does not finish records nothing.
"${wm[@]}" "${canvas[@]}" --interrupt-after-polls 0 --record cancelled.txt -o cancelled.raw 2>/dev/null
[ ! -e cancelled.txt ] || fail "a cancelled run wrote its recording"

[ "$failures" -eq 0 ] && echo "all scripting cases passed"
exit $((failures > 0))
