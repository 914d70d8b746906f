# The installer under 64-bit Wine, in a prefix of its own that holds a faked Photoshop 2025 (an
# x64 Photoshop.exe, found through its registry key) and a faked Affinity Photo 2 (an ARM64
# Photo.exe): a silent installation for all users puts the x64 module into Photoshop's Plug-ins
# folder and the ARM64 one into Affinity's Plugins folder, which it creates; a second installation
# over the first leaves the same files and the same list in the uninstall key; the uninstaller
# leaves the prefix as it was. Then for the current user, with a folder of the administrator's.
#   bash silent_install.sh BUILD_DIR SOURCE_DIR SETUP_EXE X86_8BF X64_8BF ARM64_8BF
source "$2/tests/scripts/lib/prelude.sh" "$@"
setup=$3 x86=$4 x64=$5 arm64=$6
for f in "$setup" "$x86" "$x64" "$arm64"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (build the installer target and the three presets)"; exit 1; }
done
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset WINESERVER
wine=/usr/lib/wine/wine64
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
$wine wineboot -i >/dev/null 2>&1 || { echo "FAIL: wineboot"; exit 1; }
c="$WINEPREFIX/drive_c"
photoshop="$c/Program Files/Adobe/Adobe Photoshop 2025"
affinity="$c/Program Files/Affinity/Photo 2"
mkdir -p "$photoshop/Plug-ins" "$affinity"
# An executable's headers as far as the machine type: MZ, e_lfanew, "PE\0\0", machine.
fake_exe() { python3 -c 'import struct,sys; open(sys.argv[1],"wb").write(b"MZ" + b"\0" * 58 + struct.pack("<I", 64) + b"PE\0\0" + struct.pack("<H", int(sys.argv[2], 16)) + b"\0" * 400)' "$1" "$2"; }
fake_exe "$photoshop/Photoshop.exe" 8664
fake_exe "$affinity/Photo.exe" AA64
$wine reg add 'HKLM\SOFTWARE\Adobe\Photoshop\190.0' /v ApplicationPath /d 'C:\Program Files\Adobe\Adobe Photoshop 2025\' /f >/dev/null 2>&1 &&
  $wine reg add 'HKLM\SOFTWARE\Adobe\Photoshop\190.0' /v PluginPath /d 'C:\Program Files\Adobe\Adobe Photoshop 2025\Plug-ins\' /f >/dev/null 2>&1 ||
  fail "the faked Photoshop's registry key"
wineserver -w

# Every file and folder of the prefix but Wine's own, and its registry's lines that name the product.
state() {
  (cd "$c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune -o -path './users/*/AppData/Local/Temp' -prune -o -print | sort)
  grep -i -h 'WispMarbleCloud' "$WINEPREFIX"/*.reg | sed 's/\] [0-9]*$/]/' | sort
}
install() { $wine "$setup" /S "$@" >/dev/null 2>&1; local status=$?; wineserver -w; return $status; }
placed_count() { $wine reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WispMarbleCloud" /v PlacedCount /reg:32 2>/dev/null | tr -d '\r' | awk '/PlacedCount/ {print $3}'; }
before=$(state)

install /AllUsers || fail "the first installation exited non-zero"
program="$c/Program Files/WispMarbleCloud"
cmp -s "$photoshop/Plug-ins/WispMarbleCloud.8bf" "$x64" || fail "Photoshop 2025 (x64) did not get the x64 module"
cmp -s "$affinity/Plugins/WispMarbleCloud.8bf" "$arm64" || fail "Affinity Photo 2 (ARM64) did not get the ARM64 module"
for arch in x86 x64 arm64; do
  cmp -s "$program/$arch/WispMarbleCloud.8bf" "${!arch}" || fail "$arch/WispMarbleCloud.8bf is not the $arch module"
done
[ -f "$program/INSTALL.txt" ] && [ -f "$program/uninstall.exe" ] || fail "INSTALL.txt or the uninstaller missing"
hosts=$(tr -d '\r' <"$program/hosts.txt")
grep -qF 'Adobe Photoshop 2025 (x64): C:\Program Files\Adobe\Adobe Photoshop 2025\Plug-ins' <<<"$hosts" &&
  grep -qF 'Affinity Photo 2 (arm64): C:\Program Files\Affinity\Photo 2\Plugins' <<<"$hosts" || fail "hosts.txt: $hosts"
[ "$(placed_count HKLM)" = 0x3 ] || fail "the uninstall key lists $(placed_count HKLM) placed files and folders, not 3"
first=$(state)

install /AllUsers || fail "the second installation exited non-zero"
[ "$(state)" = "$first" ] || fail "the second installation differs: $(diff <(echo "$first") <(state) | head -5)"
[ "$(placed_count HKLM)" = 0x3 ] || fail "after the second installation the key lists $(placed_count HKLM)"

$wine "C:\\Program Files\\WispMarbleCloud\\uninstall.exe" /S /AllUsers >/dev/null 2>&1
wineserver -w
[ "$(state)" = "$before" ] || fail "the uninstaller left: $(diff <(echo "$before") <(state) | head -8 | tr '\n' ' ')"

# For the current user, with the administrator's folder for a host the installer does not know.
mkdir -p "$c/Hosts/Other"
install /CurrentUser '/FOLDER=C:\Hosts\Other' /ARCH=x86 || fail "the current user's installation exited non-zero"
cmp -s "$c/Hosts/Other/WispMarbleCloud.8bf" "$x86" || fail "/FOLDER= /ARCH=x86 did not get the x86 module"
user_program=$(find "$c/users" -path '*/Programs/WispMarbleCloud' -type d | head -n 1)
[ -n "$user_program" ] && [ -f "$user_program/x64/WispMarbleCloud.8bf" ] || fail "no installation in the user's Programs folder"
# The module in the two hosts and the administrator's folder, Affinity's Plugins folder and the
# user's Programs folder, which the installation made.
[ "$(placed_count HKCU)" = 0x5 ] || fail "the current user's key lists $(placed_count HKCU), not 5"
$wine "$(winepath -w "$user_program/uninstall.exe" 2>/dev/null)" /S /CurrentUser >/dev/null 2>&1
wineserver -w
rmdir "$c/Hosts/Other" "$c/Hosts" 2>/dev/null
[ "$(state)" = "$before" ] || fail "the current user's uninstaller left: $(diff <(echo "$before") <(state) | head -8 | tr '\n' ' ')"

[ "$failures" -eq 0 ] && echo "all installer cases passed"
exit $((failures > 0))
