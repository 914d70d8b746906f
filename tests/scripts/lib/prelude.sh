# Sourced by the script tests, which run as `bash SCRIPT BUILD_DIR SOURCE_DIR`: the two folders,
# the program to run (`wm`: the native wispmarble, or with WISP_WINE set the Win32 one under
# Wine), pngtool, a scratch folder that is the working directory and goes at exit, and `fail`,
# which counts failures; `emulated` is set for the ARM64 build, whose programs run through QEMU,
# 12 to 15 times slower in floating point, so that its cases can be kept small.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
emulated=
grep -q '^CMAKE_TOOLCHAIN_FILE:.*clang-aarch64' "$build/CMakeCache.txt" 2>/dev/null && emulated=1
if [ -n "${WISP_WINE:-}" ]; then
  wm=("$build/wine-run.sh" "$build/wispmarble.exe")
else
  wm=("$build/wispmarble")
fi
png="python3 $source_dir/tests/scripts/pngtool.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# end_of PID: its status in `got` once it ends, or "still running" after 20 s, when it is killed
# with its process group (a job of its own under set -m).
end_of() {
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL -- -"$1"
    wait "$1" 2>/dev/null
    got="still running"
  else
    wait "$1"
    got=$?
  fi
}
