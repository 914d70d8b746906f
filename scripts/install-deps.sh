#!/usr/bin/env bash
# Installs what the builds and the tests need: Debian packages (with i386 for wine32; wine64
# runs the 64-bit build), and libpng's Debian source package for the Windows builds of the
# command-line host. Safe to rerun.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

need=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev libpng-dev pkg-config
      g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev libz-mingw-w64-dev
      g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
      wine wine32:i386 wine64 xvfb xauth fonts-ipafont-gothic locales python3 imagemagick dpkg-dev clang libclang-rt-14-dev clang-format-14)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture (for wine32)"
  dpkg --add-architecture i386
fi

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

# libpng's source, from the same archive the machine's binary packages come from.
deps="$root/build/deps"
if [ ! -f "$deps/libpng/png.c" ]; then
  echo "fetching libpng's Debian source package"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial" "$work/src"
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
  # Mirrors may lack one suite's files: try every version the lists offer, newest first.
  fetched=no
  for v in $(apt-cache "${opts[@]}" showsrc libpng1.6 | sed -n 's/^Version: //p' | sort -rV | uniq); do
    if (cd "$work/src" && apt-get -qq "${opts[@]}" source --download-only "libpng1.6=$v" >/dev/null 2>&1); then
      fetched=yes
      break
    fi
  done
  [ "$fetched" = yes ] || { echo "could not fetch libpng's source package" >&2; exit 1; }
  mkdir -p "$deps"
  rm -rf "$deps/libpng"
  tar -xzf "$work"/src/libpng1.6_*.orig.tar.gz -C "$work/src"
  mv "$work"/src/libpng-*/ "$deps/libpng"
fi

# A Japanese locale of the tree's own, for the Wine tests that show the dialogs on a Japanese
# system (LOCPATH=build/deps/locales): the machine's own locales stay as they are.
locale_dir="$root/build/deps/locales/ja_JP.UTF-8"
if [ ! -f "$locale_dir/LC_CTYPE" ]; then
  echo "making the ja_JP.UTF-8 locale in build/deps/locales"
  mkdir -p "$root/build/deps/locales"
  localedef -i ja_JP -f UTF-8 "$locale_dir" || [ -f "$locale_dir/LC_CTYPE" ]
fi
