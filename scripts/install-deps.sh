#!/usr/bin/env bash
# Installs what the builds and the tests need: Debian packages (with i386 for wine32; wine64
# runs the 64-bit build; arm64 for the ARM64 build's Wine libraries), libpng's (and zlib's) Debian
# source package for the Windows builds of the command-line host, the aarch64-w64-mingw32 runtime built
# from Debian's sources (scripts/aarch64-runtime.sh), and Debian's arm64 Wine loader unpacked into
# build/deps/wine-arm64. Safe to rerun.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# clang, lld and llvm 14 build the ARM64 module and programs; qemu-user-static and the arm64
# libwine run them. The arm64 wine64 package itself is never installed: it would replace the amd64
# wine64 that the 64-bit build's tests run.
need=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev libpng-dev pkg-config
      g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev libz-mingw-w64-dev
      g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
      wine wine32:i386 wine64 xvfb xauth fonts-ipafont-gothic locales python3 imagemagick dpkg-dev clang libclang-rt-14-dev clang-format-14
      clang-14 lld-14 llvm-14 qemu-user-static binfmt-support libwine:arm64 nsis)

for arch in i386 arm64; do
  if ! dpkg --print-foreign-architectures | grep -qx $arch; then
    echo "adding the $arch architecture"
    dpkg --add-architecture $arch
  fi
done

missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's source packages, from the same archive the machine's binary packages come from, into
# build/deps/sources: only those not fetched before.
deps="$root/build/deps"
sources=()
[ -f "$deps/libpng/png.c" ] || sources+=(libpng1.6)
# zlib for the ARM64 build's libpng (Debian has mingw's zlib built for x86 only).
[ -f "$deps/zlib/deflate.c" ] || sources+=(zlib)
# Built again whenever the script that builds it changes.
runtime_stamp="mingw-w64 10.0.0, llvm-toolchain-14 14.0.6, $(sha256sum "$root/scripts/aarch64-runtime.sh" | cut -c1-16)"
if [ "$(cat "$deps/aarch64-mingw/.built" 2>/dev/null)" != "$runtime_stamp" ]; then
  ls "$deps"/sources/mingw-w64_10.0.0.orig.tar.* >/dev/null 2>&1 || sources+=(mingw-w64=10.0.0-3)
  ls "$deps"/sources/llvm-toolchain-14_14.0.6.orig.tar.* >/dev/null 2>&1 || sources+=(llvm-toolchain-14)
fi
if [ "${#sources[@]}" -gt 0 ]; then
  echo "fetching Debian source packages: ${sources[*]}"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial" "$work/src" "$deps/sources"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -e 's/^Types:.*/Types: deb-src/' "$f" > "$work/$(basename "$f")"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' > "$work/sources.list" || true
  fi
  touch "$work/sources.list"
  opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work"
        -o "Dir::State::Lists=$work/lists" -o "Debug::NoLocking=1")
  apt-get -qq "${opts[@]}" update
  for source in "${sources[@]}"; do
    name=${source%%=*}
    # Mirrors may lack one suite's files: try every version the lists offer (or the one named),
    # newest first.
    if [ "$name" != "$source" ]; then
      versions=${source#*=}
    else
      versions=$(apt-cache "${opts[@]}" showsrc "$name" | sed -n 's/^Version: //p' | sort -rV | uniq)
    fi
    fetched=no
    for v in $versions; do
      if (cd "$work/src" && apt-get -qq "${opts[@]}" source --download-only "$name=$v" >/dev/null 2>&1); then
        fetched=yes
        break
      fi
    done
    [ "$fetched" = yes ] || { echo "could not fetch the source package $name" >&2; exit 1; }
  done
  if [[ " ${sources[*]} " == *" libpng1.6 "* ]]; then
    rm -rf "$deps/libpng"
    tar -xzf "$work"/src/libpng1.6_*.orig.tar.gz -C "$work/src"
    mv "$work"/src/libpng-*/ "$deps/libpng"
  fi
  if [[ " ${sources[*]} " == *" zlib "* ]]; then
    rm -rf "$deps/zlib"
    mkdir "$work/zlib"
    tar -xf "$(ls "$work"/src/zlib_*.orig.tar.* | head -n 1)" -C "$work/zlib"
    mv "$work"/zlib/*/ "$deps/zlib"
  fi
  mv "$work"/src/mingw-w64_*.orig.tar.* "$work"/src/llvm-toolchain-*.orig.tar.* "$deps/sources/" 2>/dev/null || true
fi

# The aarch64-w64-mingw32 runtime: a few minutes on two cores, once.
if [ "$(cat "$deps/aarch64-mingw/.built" 2>/dev/null)" != "$runtime_stamp" ]; then
  bash "$root/scripts/aarch64-runtime.sh" "$deps/sources" "$deps/aarch64-mingw"
  echo "$runtime_stamp" > "$deps/aarch64-mingw/.built"
  rm -f "$deps"/sources/mingw-w64_* "$deps"/sources/llvm-toolchain-14_*
fi

# Debian's arm64 Wine loader and server, of the installed libwine:arm64's version, unpacked here
# (dpkg -x), never installed; beside them the arm64 libraries and Wine's shared data.
wine_version=$(dpkg-query -W -f='${Version}' libwine:arm64)
if [ "$(cat "$deps/wine-arm64/.version" 2>/dev/null)" != "$wine_version" ]; then
  echo "unpacking Debian's arm64 wine64 $wine_version into $deps/wine-arm64"
  download=$(mktemp -d)
  (cd "$download" && apt-get download -qq "wine64:arm64=$wine_version" 2>/dev/null)
  rm -rf "$deps/wine-arm64"
  dpkg -x "$download"/wine64_*_arm64.deb "$deps/wine-arm64"
  rm -rf "$download"
  ln -s /usr/lib/aarch64-linux-gnu "$deps/wine-arm64/usr/lib/aarch64-linux-gnu"
  ln -s /usr/share/wine "$deps/wine-arm64/usr/share/wine"
  echo "$wine_version" > "$deps/wine-arm64/.version"
fi
# ARM64 programs run through QEMU, which the kernel starts for them (binfmt_misc).
mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
head -n 1 /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null | grep -qx enabled || update-binfmts --enable qemu-aarch64

# A Japanese locale of the tree's own, for the Wine tests that show the dialogs on a Japanese
# system (LOCPATH=build/deps/locales): the machine's own locales stay as they are.
locale_dir="$root/build/deps/locales/ja_JP.UTF-8"
if [ ! -f "$locale_dir/LC_CTYPE" ]; then
  echo "making the ja_JP.UTF-8 locale in build/deps/locales"
  mkdir -p "$root/build/deps/locales"
  localedef -i ja_JP -f UTF-8 "$locale_dir" || [ -f "$locale_dir/LC_CTYPE" ]
fi
