# What only the Windows wispmarble.exe (x86, x86-64 or ARM64) does, under Wine: the host is what its
# file name makes it, the module is loaded from a file and its PiPL decides the modes, a module of
# another architecture is refused, PNG goes through the libpng built for Windows, and in the 32-bit
# build memory is a 32-bit process's.
source "$2/tests/scripts/lib/prelude.sh" "$@"
wine() { "$build/wine-run.sh" "$@" 2>stderr; }
expect_error() {  # FRAGMENT PROGRAM ARGS...: status 1, the message, no out.* file
  local fragment=$1
  shift
  wine "$@"
  local status=$?
  [ "$status" -eq 1 ] && grep -qF -- "$fragment" stderr && ! ls out.* >/dev/null 2>&1 ||
    fail "$* -> status $status, stderr '$(cat stderr)'"
  rm -f out.*
}

mkdir plain fireworks
cp "$build/wispmarble.exe" "$build/WispMarbleCloud.8bf" plain/
cp "$build/WispMarbleCloud.8bf" fireworks/
cp "$build/wispmarble.exe" fireworks/Fireworks.exe
canvas=(render --width 32 --height 24 --fg '#ff8000' --bg 1000,2000,3000)
# This build's architecture: 014c, 8664 or aa64, the PE machine of its wispmarble.exe.
machine=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(4096); print("%04x" % struct.unpack_from("<H", d, struct.unpack_from("<I", d, 0x3C)[0] + 4)[0])' "$build/wispmarble.exe")
# Its PiPL code key, another architecture's, its kind as --version names it, and the other
# builds, whose modules it refuses (build:architecture).
case $machine in
  8664) own=8664 foreign=wx86 ownarch=x86-64 kind="64-bit Windows host" host="x86-64 (64-bit)"
    others=("win32:x86 (32-bit)" "arm64:ARM64 (64-bit)") ;;
  aa64) own=wa64 foreign=8664 ownarch=ARM64 kind="ARM64 Windows host" host="ARM64 (64-bit)"
    others=("win32:x86 (32-bit)" "win64:x86-64 (64-bit)") ;;
  *) own=wx86 foreign=8664 ownarch=x86 kind="32-bit Windows host" host="x86 (32-bit)"
    others=("win64:x86-64 (64-bit)" "arm64:ARM64 (64-bit)") ;;
esac

# The host kind comes from the executable's name; --host may only repeat it.
expect_error "run a copy named Fireworks.exe" plain/wispmarble.exe "${canvas[@]}" --host fireworks -o out.raw
expect_error "identified this program as 'fireworks'" fireworks/Fireworks.exe "${canvas[@]}" --host other -o out.raw
wine plain/wispmarble.exe "${canvas[@]}" --host other -o other.raw || fail "wispmarble.exe --host other"
wine fireworks/Fireworks.exe "${canvas[@]}" -o fw.raw || fail "Fireworks.exe"
wine fireworks/Fireworks.exe "${canvas[@]}" --host fireworks -o fw-named.raw || fail "Fireworks.exe --host fireworks"
cmp -s fw.raw fw-named.raw || fail "Fireworks.exe renders differently with --host fireworks"
# Fireworks scales the colours by 255, not 65535.
cmp -s fw.raw other.raw && fail "Fireworks.exe renders like another host"

# The module: missing, and with a PiPL whose enabling expression leaves out RGB48.
expect_error "cannot load ./missing.8bf" plain/wispmarble.exe "${canvas[@]}" --plugin ./missing.8bf -o out.raw
python3 - "$build/WispMarbleCloud.8bf" no-rgb48.8bf <<'EOF' || fail "cannot patch the module's PiPL"
import sys
data = open(sys.argv[1], "rb").read()
old = b"in (PSHOP_ImageMode, GrayScaleMode, RGBMode, Gray16Mode, RGB48Mode)"
new = b"in (PSHOP_ImageMode, GrayScaleMode, RGBMode, Gray16Mode)"
assert data.count(old) == 1
open(sys.argv[2], "wb").write(data.replace(old, new.ljust(len(old), b"\0")))
EOF
expect_error "does not filter rgb48 images: its PiPL enables GrayScaleMode, RGBMode, Gray16Mode" \
  plain/wispmarble.exe render --width 8 --height 8 --mode rgb48 --plugin ./no-rgb48.8bf -o out.raw
wine plain/wispmarble.exe render --width 8 --height 8 --mode gray16 --plugin ./no-rgb48.8bf -o gray16.raw ||
  fail "gray16 with the patched module: $(cat stderr)"

# A module of this architecture whose PiPL names only the other one's entry point: no entry
# point for this host.
python3 - "$build/WispMarbleCloud.8bf" foreign-key.8bf "$own" "$foreign" <<'EOF' || fail "cannot patch the module's PiPL key"
import sys
data = open(sys.argv[1], "rb").read()
old, new = b"MIB8" + sys.argv[3][::-1].encode(), b"MIB8" + sys.argv[4][::-1].encode()
assert data.count(old) == 1
open(sys.argv[2], "wb").write(data.replace(old, new))
EOF
expect_error "names no $ownarch entry point (\"$own\")" plain/wispmarble.exe "${canvas[@]}" --plugin ./foreign-key.8bf -o out.raw

# PNG through the Windows libpng: written as the buffer, read back to the same buffer.
for mode in rgb8:0 gray16:1; do
  IFS=: read -r m alpha <<<"$mode"
  flags=(--width 19 --height 7 --mode "$m" --x 3)
  [ "$alpha" = 1 ] && flags+=(--alpha)
  wine plain/wispmarble.exe render "${flags[@]}" -o "$m.raw" && wine plain/wispmarble.exe render "${flags[@]}" -o "$m.png" ||
    { fail "$m: render"; continue; }
  $png check "$m.png" "$m.raw" "$m" "$alpha" || fail "$m.png does not hold the raw buffer"
  wine plain/wispmarble.exe render --input "$m.png" --rect 0,0,1,1 --x 3 -o "$m-back.raw" && cmp -s "$m.raw" "$m-back.raw" ||
    fail "$m: PNG read back differs"
done

# A photograph's chunks and an interlaced file through the Windows libpng.
$png make tagged-icc tagged.png tagged.raw && $png make interlaced-rgb16 interlaced.png interlaced.raw ||
  fail "PNG fixtures"
wine plain/wispmarble.exe render --input tagged.png --rect 0,0,1,1 -o tagged-out.png || fail "render tagged.png"
[ "$($png chunks tagged.png)" = "$($png chunks tagged-out.png)" ] || fail "the Windows build lost chunks"
wine plain/wispmarble.exe render --input interlaced.png --rect 0,0,1,1 -o interlaced-out.raw &&
  cmp -s -i 6 interlaced-out.raw interlaced.raw || fail "interlaced PNG read wrongly"

# The other architectures' modules, from the other Windows builds when they are there: refused
# with the kind of host they need, before anything of them runs.
version=$(sed -n 's/^project(WispMarbleCloud VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
wine plain/wispmarble.exe --version >version.txt || fail "--version exited non-zero"
[ "$(tr -d '\r' <version.txt)" = "wispmarble $version ($kind)" ] || fail "--version: $(cat version.txt)"
for entry in "${others[@]}"; do
  other=${entry%%:*} otherarch=${entry#*:}
  if [ -f "$source_dir/build/$other/WispMarbleCloud.8bf" ]; then
    cp "$source_dir/build/$other/WispMarbleCloud.8bf" "$other.8bf"
    needs="needs an $otherarch host; this host is $host"
    expect_error "$other.8bf is an $otherarch module: it $needs" \
      plain/wispmarble.exe "${canvas[@]}" --plugin "./$other.8bf" -o out.raw
    expect_error "it $needs" plain/wispmarble.exe list --plugin "./$other.8bf"
  else
    echo "note: no build/$other module to refuse"
  fi
done

# A 32-bit process: a run beyond its free address space, refused from the figures; and one
# within it whose blocks the address space can't hold side by side (the document, 507 MB, and
# the noise plane, 676 MB), refused by trying them: the document's block or the plane's.
if [ "$machine" = 014c ]; then
  expect_error "the 30000x30000 rgb48 image with alpha needs about 10.8 GB of memory, but this process can have" \
    plain/wispmarble.exe render --width 30000 --height 30000 --mode rgb48 --alpha -o out.raw
  grep -qF "(its free address space)" stderr || fail "the refusal does not name the address space: $(cat stderr)"
  expect_error "too large for memory" plain/wispmarble.exe render --width 13000 --height 13000 --mode rgb8 -o out.raw
fi

[ "$failures" -eq 0 ] && echo "all Windows host cases passed"
exit $((failures > 0))
