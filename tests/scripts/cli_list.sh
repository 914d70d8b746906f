# wispmarble list shows the filter where a host lists it, from the built module's PiPL, with the
# module's architecture and entry points: the native build reads the three Windows builds' files;
# with WISP_WINE set, wispmarble.exe runs under Wine and reads its own build's module.
source "$2/tests/scripts/lib/prelude.sh" "$@"
list() { "${wm[@]}" list "$@"; }
if [ -n "${WISP_WINE:-}" ]; then
  modules=("$build/WispMarbleCloud.8bf")
else
  modules=("$source_dir/build/win32/WispMarbleCloud.8bf" "$source_dir/build/win64/WispMarbleCloud.8bf"
           "$source_dir/build/arm64/WispMarbleCloud.8bf")
fi

for module in "${modules[@]}"; do
  [ -f "$module" ] || { echo "note: no $module"; continue; }
  case $module in
    */win64/WispMarbleCloud.8bf) arch='x86-64 (64-bit)' key=8664 ;;
    */arm64/WispMarbleCloud.8bf) arch='ARM64 (64-bit)' key=wa64 ;;
    *) arch='x86 (32-bit)' key=wx86 ;;
  esac
  out=$(list --plugin "$module" | tr -d '\r')
  [ $? -eq 0 ] || fail "list exited non-zero"
  grep -qxF 'Filter > VelmorPlug > WispMarbleCloud...' <<<"$out" || fail "menu line missing: $out"
  grep -qxF "  architecture: $arch" <<<"$out" || fail "architecture missing: $out"
  grep -qE '^  DLL entry:    RVA 0x[0-9A-F]+$' <<<"$out" || fail "DLL entry missing: $out"
  grep -qxF "  entry point:  PluginMain (\"$key\")" <<<"$out" || fail "entry point missing: $out"
  grep -qxF '  image modes:  GrayScaleMode, RGBMode, Gray16Mode, RGB48Mode' <<<"$out" || fail "modes missing: $out"
  grep -qxF '  documents:    up to 2000000 x 2000000 pixels (rows x columns)' <<<"$out" || fail "size missing: $out"
  grep -qxF '  Smart Filter: yes' <<<"$out" || fail "Smart Filter line missing: $out"
  grep -qxF '  DPI:          per-monitor aware' <<<"$out" || fail "DPI line missing: $out"
done

list --plugin "$source_dir/README.md" >/dev/null 2>&1 && fail "a file that is no module was listed"

# What is no module file is refused with a message at once: a folder, a device that never
# ends, a pipe that nothing writes to. Wine shows a Windows program neither devices nor pipes:
# there they are missing files, which LoadLibrary reports.
mkfifo pipe
cases=("$work:is a folder")
[ -n "${WISP_WINE:-}" ] || cases+=("/dev/zero:is not a regular file" "pipe:is not a regular file")
for case in "${cases[@]}"; do
  path=${case%%:*} fragment=${case#*:}
  timeout 10 "${wm[@]}" list --plugin "$path" >stdout 2>stderr
  status=$?
  tr -d '\r' <stderr >stderr.txt
  [ "$status" -eq 1 ] && grep -qF "$path $fragment" stderr.txt && [ "$(grep -c . stderr.txt)" -eq 1 ] ||
    { fail "list --plugin $path -> status $status"; sed 's/^/  /' stderr.txt; }
done

# Natively in the build tree, without --plugin: every module that the tree's Windows builds made.
if [ -z "${WISP_WINE:-}" ]; then
  out=$(list 2>&1)
  status=$?
  for module in "${modules[@]}"; do
    [ -f "$module" ] || continue
    [ "$status" -eq 0 ] && grep -qF "  module:       $build/../${module#"$source_dir"/build/}" <<<"$out" ||
      fail "list without --plugin (status $status) does not show $module: $out"
  done
fi

[ "$failures" -eq 0 ] && echo "all list cases passed"
exit "$failures"
