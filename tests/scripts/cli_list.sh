# wispmarble list shows the filter where a host lists it, from the built module's PiPL: the
# native build reads the Win32 build's file; with WISP_WINE set, wispmarble.exe runs under Wine.
source "$2/tests/scripts/lib/prelude.sh" "$@"
list() { "${wm[@]}" list "$@"; }
module=$source_dir/build/win32/WispMarbleCloud.8bf
[ -n "${WISP_WINE:-}" ] && module=$build/WispMarbleCloud.8bf

out=$(list --plugin "$module" | tr -d '\r')
[ $? -eq 0 ] || fail "list exited non-zero"
grep -qxF 'Filter > VelmorPlug > WispMarbleCloud...' <<<"$out" || fail "menu line missing: $out"
grep -qxF '  entry point: PluginMain' <<<"$out" || fail "entry point missing: $out"
grep -qxF '  image modes: GrayScaleMode, RGBMode, Gray16Mode, RGB48Mode' <<<"$out" || fail "modes missing: $out"

list --plugin "$source_dir/README.md" >/dev/null 2>&1 && fail "a file that is no module was listed"

[ "$failures" -eq 0 ] && echo "all list cases passed"
exit "$failures"
