#!/usr/bin/env bash
# Every test: native (plain, with sanitizers, the renderer's threads under ThreadSanitizer) and
# both Windows builds under Wine.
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
exit $status
