# The dialogs at the screen settings a user may have: display_test.exe at 96, 144 and 192 DPI,
# each in an English and a Japanese locale (the Japanese one of build/deps/locales, which
# scripts/install-deps.sh makes). The DPI is the prefix's LogPixels, which every program of the
# prefix reads when it starts, so these runs have a prefix of their own
# (BUILD/wineprefix-display), and the tests' prefix keeps 96 DPI. Each run leaves its picture of
# the dialog as BUILD/dialog-LANGUAGE-DPI.png.
source "$2/tests/scripts/lib/prelude.sh" "$@"
root=$source_dir
source "$source_dir/scripts/wine-env.sh"
use_wine_prefix "$(basename "$build")"
export WINEPREFIX="$build/wineprefix-display"
locales="$source_dir/build/deps/locales"
if [ ! -f "$locales/ja_JP.UTF-8/LC_CTYPE" ]; then
  echo "FAIL: no Japanese locale in $locales (bash scripts/install-deps.sh makes it)"
  exit 1
fi

xvfb=
if [ -z "${DISPLAY:-}" ]; then
  n=$(($$ % 400 + 500))
  while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi
finish() {
  "${WINESERVER:-wineserver}" -k >/dev/null 2>&1
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# The build's own server (arm64 has one of its own; use_wine_prefix names it).
"${WINESERVER:-wineserver}" -p </dev/null >/dev/null 2>&1
"$wine_loader" wineboot -i </dev/null >/dev/null 2>&1
"$wine_loader" regedit /S "$source_dir/tests/wine/prefix-settings.reg" </dev/null >/dev/null 2>&1

for dpi in 96 144 192; do
  "$wine_loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1 || fail "LogPixels $dpi not set"
  for language in en ja; do
    if [ "$language" = ja ]; then settings=(LOCPATH="$locales" LC_ALL=ja_JP.UTF-8); else settings=(LC_ALL=C.UTF-8); fi
    timeout 120 env "${settings[@]}" WISP_EXPECT_DPI="$dpi" WISP_SCREENSHOT="Z:$build/dialog-$language-$dpi.png" \
      "$wine_loader" "$build/display_test.exe" </dev/null >log 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
      fail "$language at $dpi DPI: status $status"
      grep -v '^\[ *\(RUN\|OK\) ' log | head -40
    fi
  done
done

[ "$failures" -eq 0 ] && echo "the dialogs fit at 96, 144 and 192 DPI in English and Japanese"
exit $((failures > 0))
