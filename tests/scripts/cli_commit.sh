# The results appear together or not at all: two names for one file are refused, a commit that
# fails leaves the files that were there before, and standard output takes its bytes before any
# file is renamed. Under Wine too (WISP_WINE), but for SIGXFSZ.
source "$2/tests/scripts/lib/prelude.sh" "$@"

leftovers() { ls -A | grep '\.tmp$'; }

"${wm[@]}" render --width 5 --height 4 -o in.png || fail "render in.png"
cp in.png in-copy.png

# Pairs among input, output and recording that are one file, however they are spelt: refused
# before anything is read or written, the input as it was.
restore_input() {
  rm -f in.png link.png hard.png
  cp in-copy.png in.png
  ln -s in.png link.png
  ln in.png hard.png
}
restore_input
mkdir sub
same_file_cases=(
  "--input in.png -o in.png"
  "--input in.png -o ./in.png"
  "--input in.png -o sub/../in.png"
  "--input in.png -o link.png"
  "--input hard.png -o in.png"
  "--input in.png --record in.png -o out.png"
  "--input in.png --record hard.png -o out.png"
  "--width 3 --height 2 --record out.png -o ./out.png"
  "--width 3 --height 2 --record - -o -"
)
if [ -n "${WISP_WINE:-}" ]; then
  # Windows compares names in any letter case. (Wine can't identify a file that it hands a
  # program as its standard input: GetFileInformationByHandle fails on such a handle.)
  same_file_cases+=("--input in.png -o IN.PNG" "--input In.png --record IN.png -o out.png")
else
  same_file_cases+=("--input - -o in.png" "--input - --record hard.png -o out.png")
fi
for args in "${same_file_cases[@]}"; do
  # shellcheck disable=SC2086
  "${wm[@]}" render $args <in.png >stdout.bin 2>err.txt
  status=$?
  [ "$status" -eq 1 ] && grep -q "name the same file" err.txt || fail "$args: status $status, $(cat err.txt)"
  cmp -s in.png in-copy.png || { fail "$args: the input changed"; restore_input; }
  [ ! -e out.png ] || fail "$args: out.png written"
  [ ! -s stdout.bin ] || fail "$args: standard output written"
  rm -f out.png
done
# Distinct files stay allowed: a copy, a name in another folder.
cp in.png sub/in.png
"${wm[@]}" render --input in.png --record sub/in.png -o in-copy.raw 2>err.txt || fail "distinct files refused: $(cat err.txt)"
"${wm[@]}" render --input in.png -o sub/out.png 2>err.txt || fail "another folder refused: $(cat err.txt)"
cmp -s in.png in-copy.png || fail "the input changed"

# A commit that fails (a folder stands under one of the names) leaves every file as it was before
# the run: the one renamed already comes back.
for broken in output record; do
  rm -rf out.png rec.txt
  echo old-output >out.png
  echo old-record >rec.txt
  if [ "$broken" = output ]; then rm out.png && mkdir out.png; else rm rec.txt && mkdir rec.txt; fi
  "${wm[@]}" render --width 3 --height 2 --record rec.txt -o out.png 2>err.txt
  status=$?
  [ "$status" -eq 1 ] && grep -q "cannot write" err.txt || fail "$broken a folder: status $status, $(cat err.txt)"
  if [ "$broken" = output ]; then
    [ -d out.png ] && [ "$(cat rec.txt)" = old-record ] || fail "$broken a folder: the recording there before is lost"
  else
    [ -d rec.txt ] && [ "$(cat out.png)" = old-output ] || fail "$broken a folder: the output there before is lost"
  fi
  [ -z "$(leftovers)" ] || fail "$broken a folder: left $(leftovers)"
done
rm -rf out.png rec.txt
# A commit that succeeds replaces both, and keeps nothing of the old files beside them.
echo old-output >out.png
echo old-record >rec.txt
"${wm[@]}" render --width 3 --height 2 --record rec.txt -o out.png || fail "replacing both"
grep -q '"Octv" long 5' rec.txt && [ "$(head -c 4 out.png | tail -c 3)" = PNG ] || fail "not both replaced"
[ -z "$(ls -A | grep -v -x -e in.png -e in-copy.png -e link.png -e hard.png -e sub -e in-copy.raw \
  -e out.png -e rec.txt -e stdout.bin -e err.txt)" ] || fail "left beside the results: $(ls -A)"
rm -f out.png rec.txt

# Standard output that can't take the bytes: nothing is renamed, what was there stays, and the
# status is the failure's. A document large enough that the pipe's buffer can't hold it.
big=(--width 600 --height 600)
stdout_cases=(
  "full|--record - -o out.raw|1"
  "full|--record rec.txt -o -|1"
  "closed|--record - -o out.raw|1"
  "closed|--record rec.txt -o -|1"
  "head|--record rec.txt -o -|141"
  "true|-o -|141"
  "ignored|--record rec.txt -o -|1"
)
for case in "${stdout_cases[@]}"; do
  IFS='|' read -r sink args want <<<"$case"
  echo old-output >out.raw
  echo old-record >rec.txt
  # shellcheck disable=SC2086
  case $sink in
    full) "${wm[@]}" render "${big[@]}" $args >/dev/full 2>err.txt; status=$? ;;
    closed) "${wm[@]}" render "${big[@]}" $args >&- 2>err.txt; status=$? ;;
    head) "${wm[@]}" render "${big[@]}" $args 2>err.txt | head -c 10 >/dev/null; status=${PIPESTATUS[0]} ;;
    true) "${wm[@]}" render "${big[@]}" $args 2>err.txt | true; status=${PIPESTATUS[0]} ;;
    ignored) (trap '' PIPE; "${wm[@]}" render "${big[@]}" $args 2>err.txt | head -c 10 >/dev/null; exit "${PIPESTATUS[0]}"); status=$? ;;
  esac
  name="$sink $args"
  # Windows has no SIGPIPE: a broken pipe is a failed write.
  [ -n "${WISP_WINE:-}" ] && want=1
  [ "$status" -eq "$want" ] || fail "$name: status $status, not $want: $(cat err.txt)"
  [ -s err.txt ] || fail "$name: no message"
  [ "$(cat out.raw)" = old-output ] && [ "$(cat rec.txt)" = old-record ] || fail "$name: a file was replaced"
  [ -z "$(leftovers)" ] || fail "$name: left $(leftovers)"
done
rm -f out.raw rec.txt

[ -n "${WISP_WINE:-}" ] && { [ "$failures" -eq 0 ] && echo "all commit cases passed"; exit $((failures > 0)); }

# A name that stands for no regular file (here a FIFO; as root, a device such as /dev/null) would
# be replaced by the result: refused before the run.
mkfifo fifo.raw fifo.txt
for args in "-o fifo.raw" "--record fifo.txt -o out.raw"; do
  # shellcheck disable=SC2086
  "${wm[@]}" render --width 3 --height 2 $args 2>err.txt
  status=$?
  [ "$status" -eq 1 ] && grep -q "not a regular file" err.txt || fail "$args: status $status, $(cat err.txt)"
  [ -p fifo.raw ] && [ -p fifo.txt ] && [ ! -e out.raw ] || fail "$args: the FIFO replaced"
done

# A file size limit (SIGXFSZ) ends the run as the signal, with a message and no file.
{ (ulimit -f 100; exec "${wm[@]}" render "${big[@]}" -o big.raw 2>err.txt); } 2>/dev/null
status=$?
[ "$status" -eq 153 ] && [ -s err.txt ] || fail "file size limit: status $status, $(cat err.txt)"
[ ! -e big.raw ] && [ -z "$(leftovers)" ] || fail "file size limit: left $(ls -A | grep -e big.raw -e '\.tmp$')"

[ "$failures" -eq 0 ] && echo "all commit cases passed"
exit $((failures > 0))
