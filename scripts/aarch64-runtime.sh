#!/usr/bin/env bash
# Builds the C and C++ runtime for aarch64-w64-mingw32 that Debian lacks, with Debian's clang and lld,
# from Debian's source packages of the same archive: mingw-w64 (headers, the CRT and the system DLLs'
# import libraries), and from llvm-toolchain-14 compiler-rt's builtins, libunwind, libc++abi and
# libc++, all static, with no contraction into fused multiply-adds (as the project's own code). The module needs only the import libraries and the builtins; the host programs
# and the test programs need the rest.
#   scripts/aarch64-runtime.sh SOURCES DEST
# SOURCES holds the two source packages' orig tarballs; DEST becomes the sysroot:
#   DEST/aarch64-w64-mingw32/{include,lib}   headers, CRT, import libraries, libc++, libunwind
#   DEST/resource                            clang's resource dir: its headers, and lib/windows/ the builtins
#   DEST/bin/aarch64-w64-mingw32-clang{,++}  the compiler with the flags that take this sysroot
set -euo pipefail
src=$(cd "$1" && pwd)
mkdir -p "$2"
dest=$(cd "$2" && pwd)
jobs=$(nproc)
triple=aarch64-w64-mingw32
clang_version=14
llvm_bin=/usr/lib/llvm-$clang_version/bin

rm -rf "$dest"
mkdir -p "$dest/bin" "$dest/resource/lib/windows" "$dest/$triple"
ln -s "$("$llvm_bin/clang" -print-resource-dir)/include" "$dest/resource/include"
for tool in clang clang++; do
  cat > "$dest/bin/$triple-$tool" <<EOF
#!/bin/sh
exec $llvm_bin/$tool --target=$triple --sysroot="$dest" -resource-dir="$dest/resource" -fuse-ld=lld \\
  -rtlib=compiler-rt -unwindlib=libunwind -stdlib=libc++ -Wno-unused-command-line-argument "\$@"
EOF
  chmod +x "$dest/bin/$triple-$tool"
done
for tool in ar ranlib dlltool nm strip objcopy readobj windres; do
  ln -s "$llvm_bin/llvm-$tool" "$dest/bin/$triple-$tool"
done
export PATH="$dest/bin:$PATH"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "aarch64 runtime: unpacking the sources"
tar -xjf "$src"/mingw-w64_*.orig.tar.bz2 -C "$work"
mingw=$(echo "$work"/mingw-w64-v*)
tar -xJf "$src"/llvm-toolchain-${clang_version}_*.orig.tar.xz -C "$work" --wildcards \
  '*/compiler-rt/*' '*/libunwind/*' '*/libcxxabi/*' '*/libcxx/*' '*/runtimes/*' '*/cmake/*' \
  '*/llvm/utils/*'
llvm=$(echo "$work"/llvm-toolchain-*/)

echo "aarch64 runtime: mingw-w64 headers and CRT"
mkdir -p "$work/headers" "$work/crt"
(cd "$work/headers" && "$mingw/mingw-w64-headers/configure" --host=$triple --prefix="$dest/$triple" \
  --with-default-msvcrt=msvcrt >/dev/null && make install >/dev/null)
(cd "$work/crt" && "$mingw/mingw-w64-crt/configure" --host=$triple --prefix="$dest/$triple" \
  --disable-lib32 --disable-lib64 --enable-libarm64 --with-default-msvcrt=msvcrt \
  CC=$triple-clang CXX=$triple-clang++ AR=llvm-ar RANLIB=llvm-ranlib DLLTOOL=llvm-dlltool \
  CFLAGS="-O2 -ffp-contract=off" >/dev/null \
  && make -j"$jobs" >/dev/null 2>"$work/crt.log" && make install >/dev/null) || { tail -n 30 "$work/crt.log" >&2; exit 1; }

common=(-G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=aarch64
        -DCMAKE_C_COMPILER=$triple-clang -DCMAKE_CXX_COMPILER=$triple-clang++ -DCMAKE_ASM_COMPILER=$triple-clang
        -DCMAKE_C_COMPILER_TARGET=$triple -DCMAKE_CXX_COMPILER_TARGET=$triple -DCMAKE_ASM_COMPILER_TARGET=$triple
        -DCMAKE_C_COMPILER_WORKS=TRUE -DCMAKE_CXX_COMPILER_WORKS=TRUE
        -DCMAKE_AR="$llvm_bin/llvm-ar" -DCMAKE_RANLIB="$llvm_bin/llvm-ranlib" -DCMAKE_C_FLAGS=-ffp-contract=off
        -DCMAKE_FIND_ROOT_PATH="$dest/$triple" -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
        -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY)

echo "aarch64 runtime: compiler-rt builtins"
cmake "${common[@]}" -S "$llvm/compiler-rt/lib/builtins" -B "$work/builtins" \
  -DCMAKE_INSTALL_PREFIX="$dest/resource" -DCOMPILER_RT_DEFAULT_TARGET_ONLY=TRUE \
  -DCOMPILER_RT_USE_BUILTINS_LIBRARY=TRUE -DCOMPILER_RT_BUILD_BUILTINS=TRUE -DLLVM_CONFIG_PATH= >/dev/null
cmake --build "$work/builtins" -j "$jobs" >/dev/null
cmake --install "$work/builtins" >/dev/null

# libc++ formats numbers through mingw's own printf (libmingwex), not msvcrt's: the bytes do not
# depend on the runtime DLL, and no va_list crosses into it (arm64 Wine's msvcrt reads one wrongly).
echo "aarch64 runtime: libunwind, libc++abi, libc++"
cmake "${common[@]}" -S "$llvm/runtimes" -B "$work/runtimes" -DCMAKE_INSTALL_PREFIX="$dest/$triple" \
  -DLLVM_PATH="$llvm/llvm" -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
  -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_ENABLE_STATIC=ON \
  -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_USE_LLVM_UNWINDER=ON -DLIBCXXABI_ENABLE_SHARED=OFF \
  -DLIBCXXABI_ENABLE_STATIC=ON -DLIBCXXABI_HAS_WIN32_THREAD_API=ON -DLIBCXXABI_LIBDIR_SUFFIX= \
  -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_ENABLE_STATIC=ON \
  -DLIBCXX_HAS_WIN32_THREAD_API=ON -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
  -DLIBCXX_ENABLE_EXPERIMENTAL_LIBRARY=OFF -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF \
  -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=OFF -DLIBCXX_LIBDIR_SUFFIX= -DLIBCXX_INCLUDE_DOCS=OFF \
  -DCMAKE_CXX_FLAGS="-ffp-contract=off -Wno-dll-attribute-on-redeclaration -D__USE_MINGW_ANSI_STDIO=1" >/dev/null
cmake --build "$work/runtimes" -j "$jobs" >/dev/null
cmake --install "$work/runtimes" >/dev/null
echo "aarch64 runtime: done ($dest)"
