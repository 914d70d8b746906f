# wispmarble list shows the filter where a host lists it, from the built module's PiPL: the
# native build reads the Win32 build's file; with WISP_WINE set, wispmarble.exe runs under Wine.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
if [ -n "${WISP_WINE:-}" ]; then
  list() { "$build/wine-run.sh" "$build/wispmarble.exe" list "$@"; }
  module=$build/WispMarbleCloud.8bf
else
  list() { "$build/wispmarble" list "$@"; }
  module=$source_dir/build/win32/WispMarbleCloud.8bf
fi

out=$(list --plugin "$module" | tr -d '\r')
[ $? -eq 0 ] || fail "list exited non-zero"
grep -qxF 'Filter > VelmorPlug > WispMarbleCloud...' <<<"$out" || fail "menu line missing: $out"
grep -qxF '  entry point: PluginMain' <<<"$out" || fail "entry point missing: $out"
grep -qxF '  image modes: GrayScaleMode, RGBMode, Gray16Mode, RGB48Mode' <<<"$out" || fail "modes missing: $out"

list --plugin "$source_dir/README.md" >/dev/null 2>&1 && fail "a file that is no module was listed"

[ "$failures" -eq 0 ] && echo "all list cases passed"
exit "$failures"
