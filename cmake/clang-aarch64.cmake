# Cross toolchain: Debian's clang and lld for aarch64-w64-mingw32, with the runtime that
# scripts/install-deps.sh builds into build/deps/aarch64-mingw (static: nothing sits beside the
# programs); tests run under Debian's arm64 Wine through QEMU.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
get_filename_component(WISP_AARCH64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/deps/aarch64-mingw" ABSOLUTE)
if(NOT EXISTS ${WISP_AARCH64_SYSROOT}/.built)
  message(FATAL_ERROR "No aarch64-w64-mingw32 runtime in ${WISP_AARCH64_SYSROOT}: run scripts/install-deps.sh first")
endif()
set(CMAKE_C_COMPILER ${WISP_AARCH64_SYSROOT}/bin/aarch64-w64-mingw32-clang)
set(CMAKE_CXX_COMPILER ${WISP_AARCH64_SYSROOT}/bin/aarch64-w64-mingw32-clang++)
# Resources: binutils windres (llvm-rc 14 refuses the PiPL's raw bytes in narrow strings), with the
# preprocessor of this target, to a .res file that lld links (cmake/Win32.cmake).
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_RC_FLAGS_INIT "--preprocessor=${WISP_AARCH64_SYSROOT}/bin/aarch64-w64-mingw32-clang --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED --preprocessor-arg=-Wno-macro-redefined")
set(CMAKE_AR /usr/lib/llvm-14/bin/llvm-ar)
set(CMAKE_RANLIB /usr/lib/llvm-14/bin/llvm-ranlib)
set(CMAKE_FIND_ROOT_PATH ${WISP_AARCH64_SYSROOT}/aarch64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run.sh")
