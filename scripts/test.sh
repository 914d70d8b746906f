#!/usr/bin/env bash
# Every test: native (plain, with sanitizers, the renderer's and the PNG writer's threads under
# ThreadSanitizer), the three Windows builds under Wine (ARM64 under QEMU), the installer under
# Wine, and a short fuzz run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

source scripts/presets.sh
build_presets win32 win64 arm64 native native-sanitize native-tsan
# The installer takes the three modules: made once they are all built.
cmake --build build/win64 --target installer

source scripts/wine-env.sh
start_wine_session win32 win64 arm64

status=0
summary=()
# run_tests PRESET JOBS: the preset's tests, and its line for the summary at the end.
run_tests() {
  local preset=$1 start=$SECONDS log result counts
  log=$(mktemp)
  if ctest --preset "$preset" -j "$2" 2>&1 | tee "$log"; then result=passed; else result=FAILED; status=1; fi
  # "97% tests passed, 3 tests failed out of 120"
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log" | tail -n 1)
  rm -f "$log"
  if [ -z "$counts" ]; then
    counts="no test results"
  elif [ "$result" = passed ]; then
    counts="${counts#* } tests"
  else
    counts="${counts% *} of ${counts#* } tests failed"
  fi
  summary+=("$(printf '%-16s %s, %s, %d s' "$preset" "$result" "$counts" $((SECONDS - start)))")
}
run_tests native "$jobs"
run_tests native-sanitize "$jobs"
run_tests native-tsan "$jobs"
run_tests win32 "$(( jobs < 4 ? jobs : 4 ))"
run_tests win64 "$(( jobs < 4 ? jobs : 4 ))"
run_tests arm64 "$(( jobs < 4 ? jobs : 4 ))"
# Every fuzz target for a few seconds, beyond its seeds and regression inputs (which the presets
# above ran as tests).
fuzz_start=$SECONDS
fuzz_targets=0
for source in fuzz/*.cpp; do
  if [ -d "fuzz/$(basename "$source" .cpp)" ]; then fuzz_targets=$((fuzz_targets + 1)); fi
done
if bash scripts/fuzz.sh 5; then fuzz_result=passed; else fuzz_result=FAILED; status=1; fi
summary+=("$(printf '%-16s %s, %d targets fuzzed, %d s' fuzz "$fuzz_result" "$fuzz_targets" $((SECONDS - fuzz_start)))")

stop_wine_session || status=1
printf '%s\n' "${summary[@]}"
exit $status
