# cmake --install puts wispmarble in PREFIX/bin and the module in PREFIX/share/wispmarble, where
# the installed program finds it, wherever the installation is moved; a module beside the
# program comes first; --version gives the project's version.
source "$2/tests/scripts/lib/prelude.sh" "$@"
module=$source_dir/build/win64/WispMarbleCloud.8bf
version=$(sed -n 's/^project(WispMarbleCloud VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")

cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install"
[ -x prefix/bin/wispmarble ] || fail "no prefix/bin/wispmarble"
out=$(prefix/bin/wispmarble --version) || fail "--version exited non-zero"
[ "$out" = "wispmarble $version (native, plug-in core linked)" ] || fail "--version: $out"

if [ -f "$module" ]; then
  cmp -s prefix/share/wispmarble/WispMarbleCloud.8bf "$module" || fail "the module is not installed"
  mv prefix moved
  out=$(cd / && "$work/moved/bin/wispmarble" list) || fail "list of the installed module: $out"
  grep -qxF "  module:       $work/moved/bin/../share/wispmarble/WispMarbleCloud.8bf" <<<"$out" ||
    fail "the installed module was not the one listed: $out"
  grep -qxF "  architecture: x86-64 (64-bit)" <<<"$out" || fail "architecture: $out"
  # One beside the program comes first.
  cp "$source_dir/build/win32/WispMarbleCloud.8bf" moved/bin/ 2>/dev/null &&
    { out=$(moved/bin/wispmarble list) && grep -qxF "  architecture: x86 (32-bit)" <<<"$out" ||
        fail "the module beside the program was not taken: $out"; }
  # Nothing found: a clear message, not a path of the build tree.
  rm -f moved/bin/WispMarbleCloud.8bf moved/share/wispmarble/WispMarbleCloud.8bf
  moved/bin/wispmarble list 2>err && fail "list without a module succeeded"
  grep -qF "moved/bin/../share/wispmarble/WispMarbleCloud.8bf" err || fail "list without a module: $(cat err)"
else
  echo "note: no $module to install"
fi

[ "$failures" -eq 0 ] && echo "all install cases passed"
exit "$failures"
