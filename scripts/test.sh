#!/usr/bin/env bash
# Every test: native (plain and with sanitizers) and the Win32 build under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh
# The native resource tests read the built .8bf: the Win32 build comes first.
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
cmake --preset native-sanitize >/dev/null
cmake --build --preset native-sanitize -j "$jobs"

source scripts/wine-env.sh
start_wine_session

status=0
ctest --preset native -j "$jobs" || status=1
ctest --preset native-sanitize -j "$jobs" || status=1
ctest --preset win32 -j "$(( jobs < 4 ? jobs : 4 ))" || status=1
exit $status
