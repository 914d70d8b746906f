# Windows builds, 32-bit (i686), 64-bit (x86-64) and ARM64 (aarch64): the real module, and the
# stand-in host of the same architecture that loads it as a host does.
set(WISP_WINESERVER "")
if(WISP_AARCH64)
  set(WISP_ARCH arm64)
  set(WISP_DLL_ENTRY DLLMain)
  set(WISP_EXE_ENTRY wispEntry)
  # Windows on ARM64 unwinds through every frame by its .pdata/.xdata, as x64 does.
  set(WISP_MODULE_UNWIND_OPTIONS)
  set(WISP_WINEARCH win64)
  # Debian's arm64 Wine, unpacked by scripts/install-deps.sh; the amd64 server refuses its clients.
  set(WISP_ARM64_WINE "${CMAKE_SOURCE_DIR}/build/deps/wine-arm64/usr/lib/wine")
  set(WISP_WINE_LOADER ${WISP_ARM64_WINE}/wine64)
  set(WISP_WINESERVER ${WISP_ARM64_WINE}/wineserver64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(WISP_ARCH x64)
  # The linker's entry option takes the symbol itself: undecorated on x86-64.
  set(WISP_DLL_ENTRY DLLMain)
  set(WISP_EXE_ENTRY wispEntry)
  # Windows x64 unwinds through every frame by its .pdata/.xdata: keep the tables.
  set(WISP_MODULE_UNWIND_OPTIONS)
  set(WISP_WINEARCH win64)
  set(WISP_WINE_LOADER /usr/lib/wine/wine64)
else()
  set(WISP_ARCH x86)
  set(WISP_DLL_ENTRY _DLLMain@12)
  set(WISP_EXE_ENTRY _wispEntry)
  set(WISP_MODULE_UNWIND_OPTIONS -fno-asynchronous-unwind-tables)
  set(WISP_WINEARCH win32)
  set(WISP_WINE_LOADER wine)
endif()

if(WISP_AARCH64)
  # A resource file (.res) for lld, which converts it itself: windres's COFF objects are x86 ones.
  set(CMAKE_RC_COMPILE_OBJECT "<CMAKE_RC_COMPILER> -O res <DEFINES> <INCLUDES> <FLAGS> <SOURCE> <OBJECT>")
endif()

# The export list. lld takes an export's symbol as written, and DLLMain is undecorated outside i686.
set(WISP_MODULE_DEF resources/WispMarbleCloud.def)
if(WISP_AARCH64)
  file(READ resources/WispMarbleCloud.def WISP_DEF_TEXT)
  string(REPLACE "DLLMain@12" "DLLMain" WISP_DEF_TEXT "${WISP_DEF_TEXT}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/WispMarbleCloud.def CONTENT "${WISP_DEF_TEXT}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS resources/WispMarbleCloud.def)
  set(WISP_MODULE_DEF ${CMAKE_BINARY_DIR}/WispMarbleCloud.def)
endif()

# The module: entry point DLLMain with no C runtime start-up; exports from the .def file only.
add_library(WispMarbleCloud SHARED ${WISP_CORE_SOURCES} ${WISP_CORE_WIN_SOURCES}
  resources/WispMarbleCloud.rc ${WISP_MODULE_DEF})
set_target_properties(WispMarbleCloud PROPERTIES PREFIX "" SUFFIX ".8bf" OUTPUT_NAME WispMarbleCloud)
# mingw's own printf needs the start-up code; the runtime's does not.
target_compile_definitions(WispMarbleCloud PRIVATE __USE_MINGW_ANSI_STDIO=0)
target_compile_options(WispMarbleCloud PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics
  ${WISP_MODULE_UNWIND_OPTIONS})
target_link_options(WispMarbleCloud PRIVATE -nostartfiles -Wl,-e,${WISP_DLL_ENTRY} -static-libgcc -static-libstdc++
  -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc -Wl,--dynamicbase -Wl,--nxcompat -s)
target_link_libraries(WispMarbleCloud PRIVATE comctl32 gdi32 user32 kernel32)
set_source_files_properties(resources/WispMarbleCloud.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/ResourceIds.h;${CMAKE_SOURCE_DIR}/resources/Dialogs.rc")

# Programs of the host side: static runtimes, so that nothing has to sit beside them.
set(WISP_HOST_LINK_OPTIONS -static -static-libgcc -static-libstdc++)

add_library(wisp_standin STATIC ${WISP_STANDIN_SOURCES} ${WISP_STANDIN_WIN_SOURCES})
target_link_libraries(wisp_standin PUBLIC user32 gdi32 comctl32)
if(WISP_AARCH64)
  # The programs print through mingw's own formatter, as libc++ does (scripts/aarch64-runtime.sh)
  # and as the x86 builds' programs do (libstdc++ asks for it there); the module keeps msvcrt's and
  # hands it no floating point.
  target_compile_definitions(wisp_standin PUBLIC __USE_MINGW_ANSI_STDIO=1)
endif()

# libpng from Debian's source package (fetched by scripts/install-deps.sh), with mingw's zlib; on
# aarch64, for which Debian has none, with zlib from its source package too.
set(WISP_LIBPNG_SOURCE_DIR "${CMAKE_SOURCE_DIR}/build/deps/libpng" CACHE PATH "libpng source tree")
set(WISP_ZLIB_LIBRARY z)
if(WISP_AARCH64)
  set(WISP_ZLIB_SOURCE_DIR "${CMAKE_SOURCE_DIR}/build/deps/zlib" CACHE PATH "zlib source tree")
  file(GLOB ZLIB_SOURCES "${WISP_ZLIB_SOURCE_DIR}/*.c")
  add_library(wisp_zlib STATIC ${ZLIB_SOURCES})
  target_include_directories(wisp_zlib PUBLIC "${WISP_ZLIB_SOURCE_DIR}")
  target_compile_options(wisp_zlib PRIVATE -w)
  set(WISP_ZLIB_LIBRARY wisp_zlib)
endif()
if(EXISTS "${WISP_LIBPNG_SOURCE_DIR}/png.c")
  file(GLOB PNG_SOURCES "${WISP_LIBPNG_SOURCE_DIR}/png*.c")
  list(FILTER PNG_SOURCES EXCLUDE REGEX "pngtest\\.c$")
  add_library(wisp_png STATIC ${PNG_SOURCES})
  configure_file("${WISP_LIBPNG_SOURCE_DIR}/scripts/pnglibconf.h.prebuilt"
    "${CMAKE_BINARY_DIR}/png/pnglibconf.h" COPYONLY)
  target_include_directories(wisp_png PUBLIC "${WISP_LIBPNG_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/png")
  target_compile_options(wisp_png PRIVATE -w)
  target_link_libraries(wisp_png PUBLIC ${WISP_ZLIB_LIBRARY})
  # libpng's NEON filters live in its arm/ folder, which is not built: the portable C code.
  target_compile_definitions(wisp_png PRIVATE PNG_ARM_NEON_OPT=0)
  set(WISP_HAVE_PNG ON)
endif()

file(GLOB WISP_CLI_SOURCES CONFIGURE_DEPENDS cli/*.cpp)
list(FILTER WISP_CLI_SOURCES EXCLUDE REGEX "_native\\.cpp$")
if(WISP_CLI_SOURCES)
  add_executable(wispmarble ${WISP_CLI_SOURCES})
  target_link_libraries(wispmarble PRIVATE wisp_standin)
  if(WISP_HAVE_PNG)
    target_link_libraries(wispmarble PRIVATE wisp_png)
  endif()
  # Its own entry, which sets the console handler up before the C runtime's start-up.
  target_link_options(wispmarble PRIVATE ${WISP_HOST_LINK_OPTIONS} -Wl,-e,${WISP_EXE_ENTRY})
  add_dependencies(wispmarble WispMarbleCloud)
endif()

# GoogleTest from Debian's source package, built for Windows.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(WISP_AARCH64)
  target_compile_definitions(gtest PUBLIC __USE_MINGW_ANSI_STDIO=1)
  target_compile_definitions(gmock PUBLIC __USE_MINGW_ANSI_STDIO=1)
endif()

# Wine tests: one program per file, run under Wine as a whole; the module lies beside them.
configure_file(cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY)
file(GLOB WISP_WINE_TESTS CONFIGURE_DEPENDS tests/wine/*_test.cpp)
foreach(test_source ${WISP_WINE_TESTS})
  get_filename_component(test_name ${test_source} NAME_WE)
  add_executable(${test_name} ${test_source} tests/wine/CrashReport.cpp tests/wine/TestMain.cpp)
  target_link_libraries(${test_name} PRIVATE wisp_standin gtest gmock)
  if(WISP_HAVE_PNG)
    target_link_libraries(${test_name} PRIVATE wisp_png)
  endif()
  target_link_options(${test_name} PRIVATE ${WISP_HOST_LINK_OPTIONS})
  # Test data through Wine's Z: drive, which maps the Unix root.
  target_compile_definitions(${test_name} PRIVATE WISP_TESTDATA_DIR="Z:${CMAKE_SOURCE_DIR}/testdata")
  add_dependencies(${test_name} WispMarbleCloud host_probe)
  add_test(NAME wine.${test_name} COMMAND ${test_name})
  # Each takes a few seconds (creating the prefix about 20 s on a slow machine); four minutes mean
  # a hang. Its output comes through a file, which Wine's desktop process may keep (wine-run.sh).
  set_tests_properties(wine.${test_name} PROPERTIES LABELS wine TIMEOUT 240 ENVIRONMENT WISP_OUTPUT_THROUGH_FILE=1)
endforeach()
# Tests that show windows share the one display and its keyboard focus, which a window coming up
# in another program takes away: one at a time.
foreach(screen_test dialog_test about_box_test cli_dialog_test host_window_test host_matrix_test display_test
    smart_filter_test)
  if(TEST wine.${screen_test})
    # Without a display of the session's, wine-run.sh gives them an invisible one.
    set_tests_properties(wine.${screen_test} PROPERTIES RESOURCE_LOCK wine_screen ENVIRONMENT "WISP_XVFB=1;WISP_OUTPUT_THROUGH_FILE=1")
  endif()
endforeach()
if(TARGET cli_dialog_test AND TARGET wispmarble)
  add_dependencies(cli_dialog_test wispmarble)
endif()
# The noise engine compiled as for the module, against the same vectors as natively.
if(TARGET noise_test)
  set(WISP_NOISE_SOURCES ${WISP_CORE_SOURCES})
  list(FILTER WISP_NOISE_SOURCES INCLUDE REGEX "/noise/[^/]*\\.cpp$")
  target_sources(noise_test PRIVATE ${WISP_NOISE_SOURCES})
endif()

# A host program whose behaviour follows its own file name; tests run copies of it.
add_executable(host_probe tests/wine/probe/host_probe.cpp tests/wine/CrashReport.cpp)
target_link_libraries(host_probe PRIVATE wisp_standin)
target_link_options(host_probe PRIVATE ${WISP_HOST_LINK_OPTIONS})
add_dependencies(host_probe WispMarbleCloud)

# Deliberately broken modules for the harness's own test (tests/wine-scripts/broken_module.sh),
# each as WispMarbleCloud.8bf in a folder of its own.
foreach(kind missing crashing)
  add_library(broken_${kind}_entry SHARED tests/wine/broken/BrokenModule.cpp resources/WispMarbleCloud.rc)
  string(TOUPPER ${kind} upper_kind)
  target_compile_definitions(broken_${kind}_entry PRIVATE WISP_BROKEN_${upper_kind}_ENTRY)
  target_link_options(broken_${kind}_entry PRIVATE -static-libgcc)
  set_target_properties(broken_${kind}_entry PROPERTIES PREFIX "" SUFFIX ".8bf" OUTPUT_NAME WispMarbleCloud
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/broken/${kind}-entry
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/broken/${kind}-entry)
endforeach()

# Checks of the built module that run on the build machine itself.
file(GLOB WISP_MODULE_CHECKS CONFIGURE_DEPENDS tests/module/module_*.py)
foreach(check ${WISP_MODULE_CHECKS})
  get_filename_component(check_name ${check} NAME_WE)
  add_test(NAME module.${check_name} COMMAND python3 ${check} $<TARGET_FILE:WispMarbleCloud> ${WISP_ARCH})
  set_tests_properties(module.${check_name} PROPERTIES LABELS module)
endforeach()
# A 64-bit module (x86-64 or ARM64) beside the 32-bit one that the win32 preset builds: the same
# resources.
if(WISP_ARCH STREQUAL x64 OR WISP_ARCH STREQUAL arm64)
  set(WISP_X86_MODULE "${CMAKE_SOURCE_DIR}/build/win32/WispMarbleCloud.8bf" CACHE FILEPATH
    "the 32-bit module whose resources this one must match")
  add_test(NAME module.pair_resources COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/module/pair_resources.py
    ${WISP_X86_MODULE} $<TARGET_FILE:WispMarbleCloud>)
  set_tests_properties(module.pair_resources PROPERTIES LABELS module)
endif()

# The command-line host end to end: scripts on the build machine that start wispmarble.exe (and
# copies of it under host names) through wine-run.sh themselves.
file(GLOB WISP_WINE_SCRIPT_TESTS CONFIGURE_DEPENDS tests/wine-scripts/*.sh)
foreach(script ${WISP_WINE_SCRIPT_TESTS})
  get_filename_component(script_name ${script} NAME_WE)
  add_test(NAME winescript.${script_name} COMMAND bash ${script} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  # Up to about ten seconds each here, a few dozen Wine starts. A script whose program is the
  # first to make a window hands its output to Wine's desktop process, as above: CTest then waits
  # until no program of the prefix uses the desktop.
  set_tests_properties(winescript.${script_name} PROPERTIES LABELS wine TIMEOUT 240)
endforeach()
# The harness test starts the dialog programs too (the crashing module may leave a window up).
if(TEST winescript.broken_module)
  set_tests_properties(winescript.broken_module PROPERTIES RESOURCE_LOCK wine_screen)
endif()
# Programs run without a display may start the prefix's desktop process without one, which then
# fails the windows of any program that comes up meanwhile: one at a time with the screen tests.
if(TEST winescript.cli_display)
  set_tests_properties(winescript.cli_display PROPERTIES RESOURCE_LOCK wine_screen)
endif()
# The dialogs at three DPIs in two locales, in a prefix of their own: six runs of display_test.
if(TEST winescript.display_settings)
  set_tests_properties(winescript.display_settings PROPERTIES RESOURCE_LOCK wine_screen TIMEOUT 480)
  add_dependencies(display_test WispMarbleCloud)
endif()

# Installing: the module into a folder named after its architecture, as the release package
# holds it (x86/ and x64/).
install(FILES $<TARGET_FILE:WispMarbleCloud> DESTINATION ${WISP_ARCH} COMPONENT module)
if(WISP_ARCH STREQUAL x64)
  include(cmake/Package.cmake)
endif()

include(cmake/Fuzz.cmake)
