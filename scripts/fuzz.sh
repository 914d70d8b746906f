#!/usr/bin/env bash
# Fuzzes every target (or those named) for SECONDS each (default 60), one after another, with
# libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer. Each target grows its corpus in
# build/fuzz/corpus/<target> from its seeds and regression inputs; an input that breaks it lands
# in build/fuzz/artifacts/<target>/ (copy it into fuzz/<target>/regressions/ once it is mended).
# Prints per target the executions, the coverage reached and what it found; fails when a target
# found anything.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true

source scripts/presets.sh
build_presets fuzz >/dev/null

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    [ -d "fuzz/$name" ] && targets+=("$name")
  done
fi

status=0
printf '%-22s %12s %8s %8s %8s  %s\n' target executions cov features corpus found
for name in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$name artifacts=build/fuzz/artifacts/$name log=build/fuzz/logs/$name.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  rc=0
  "build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "fuzz/$name/seeds" "fuzz/$name/regressions" >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  units=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  found=nothing
  if [ "$rc" -ne 0 ]; then
    found="$(grep -m1 -E 'ERROR|runtime error|fuzz check failed|deadly signal' "$log" || echo "exit $rc") (see $log)"
    status=1
  fi
  printf '%-22s %12s %8s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${units:-?}" "$found"
done
exit $status
