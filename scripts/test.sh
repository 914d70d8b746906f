#!/usr/bin/env bash
# Every test: native (plain, with sanitizers, the renderer's and the PNG writer's threads under
# ThreadSanitizer), both Windows builds under Wine, and a short fuzz run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

source scripts/presets.sh
build_presets win32 win64 native native-sanitize native-tsan

source scripts/wine-env.sh
start_wine_session win32 win64

status=0
ctest --preset native -j "$jobs" || status=1
ctest --preset native-sanitize -j "$jobs" || status=1
ctest --preset native-tsan -j "$jobs" || status=1
ctest --preset win32 -j "$(( jobs < 4 ? jobs : 4 ))" || status=1
ctest --preset win64 -j "$(( jobs < 4 ? jobs : 4 ))" || status=1
# Every fuzz target for a few seconds, beyond its seeds and regression inputs (which the presets
# above ran as tests).
bash scripts/fuzz.sh 5 || status=1
exit $status
