# The harness itself: every Win32 test program, the probe and wispmarble.exe, each beside a
# deliberately broken WispMarbleCloud.8bf (one that does not export the entry point its PiPL
# names, one whose entry point crashes), must end within seconds with a message saying why,
# not wait for a crash debugger or a window that never comes; and wine-run.sh never passes on the
# status of a program that did not start.
source "$2/tests/scripts/lib/prelude.sh" "$@"
limit=60  # a hang, not slowness: each run takes about a second

# Programs that pass whatever the module does: one never loads it, one only reads its resources.
never_loads=" host_window_test "
never_calls=" host_window_test resources_test "

programs=()
for exe in "$build"/*_test.exe; do programs+=("$(basename "$exe" .exe)"); done
[ "${#programs[@]}" -gt 0 ] || fail "no test programs in $build"

for kind in missing crashing; do
  dir="$work/$kind"
  mkdir "$dir"
  cp "$build"/*_test.exe "$build/host_probe.exe" "$build/wispmarble.exe" "$dir/"
  cp "$build/broken/$kind-entry/WispMarbleCloud.8bf" "$dir/"
  if [ "$kind" = missing ]; then
    message="does not export its entry point PluginMain"
    passes=$never_loads
  else
    # The test programs' crash report, a started program's exit status, or Wine's own line.
    message="crash: exception 0xC0000005|status 0xC0000005|Unhandled page fault"
    passes=$never_calls
  fi
  # run NAME EXPECTATION MESSAGE PROGRAM ARGS...: EXPECTATION is pass or fail, MESSAGE a pattern.
  run() {
    local name=$1 expect=$2 want=$3
    shift 3
    local start=$SECONDS
    (cd "$dir" && timeout -k 5 "$limit" "$build/wine-run.sh" "$@") >"$dir/$name.log" 2>&1
    local status=$? took=$((SECONDS - start))
    echo "$kind entry: $name ended with $status after ${took} s"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      fail "$kind entry: $name still running after $limit s"
    elif [ "$expect" = pass ]; then
      [ "$status" -eq 0 ] || fail "$kind entry: $name failed: $(tail -3 "$dir/$name.log")"
    elif [ "$status" -eq 0 ]; then
      fail "$kind entry: $name passed with a broken module"
    elif ! grep -qE -- "$want" "$dir/$name.log"; then
      fail "$kind entry: $name failed without saying '$want': $(tail -3 "$dir/$name.log")"
    fi
  }
  for program in "${programs[@]}"; do
    expect=fail
    [[ "$passes" == *" $program "* ]] && expect=pass
    run "$program" "$expect" "$message" "$dir/$program.exe"
  done
  run host_probe fail "$message" "$dir/host_probe.exe" "$dir/WispMarbleCloud.8bf"
  run wispmarble fail "$message" "$dir/wispmarble.exe" render --width 8 --height 8 -o "$dir/out.raw"
  [ -e "$dir/out.raw" ] && fail "$kind entry: wispmarble wrote its output"
done

# A program that ends without writing "ready" into wine-run.sh's handshake file never started, as
# far as wine-run.sh can tell (Wine ends a program before its entry point now and then): it is
# started once more, and then fails, saying so, even where its status was 0. Wine's cmd.exe
# stands in for such a start: it writes no handshake. Directly, and through the output file.
for through_file in "" 1; do
  WISP_OUTPUT_THROUGH_FILE=$through_file "$build/wine-run.sh" cmd.exe /c "echo running & exit 3" >cmd.log 2>&1
  status=$?
  [ "$status" -eq 3 ] && [ "$(grep -c running cmd.log)" -eq 2 ] &&
    grep -q "cmd.exe ended with status 3 before saying it had started" cmd.log ||
    fail "a program that never started (file: $through_file): status $status, $(cat cmd.log)"
  WISP_OUTPUT_THROUGH_FILE=$through_file "$build/wine-run.sh" cmd.exe /c "echo running" >cmd.log 2>&1
  status=$?
  [ "$status" -eq 1 ] && [ "$(grep -c running cmd.log)" -eq 1 ] &&
    grep -q "cmd.exe ended with status 0 before saying it had started" cmd.log ||
    fail "a status 0 without the handshake (file: $through_file): status $status, $(cat cmd.log)"
done

[ "$failures" -eq 0 ] && echo "every program ended in time with its message"
exit $((failures > 0))
