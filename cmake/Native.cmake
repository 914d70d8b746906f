# Native build: the core as a static library, linked straight into the stand-in host.
find_package(GTest REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
include(GoogleTest)

add_library(wisp_plugin STATIC ${WISP_CORE_SOURCES} ${WISP_CORE_NATIVE_SOURCES})

add_library(wisp_standin STATIC ${WISP_STANDIN_SOURCES} ${WISP_STANDIN_NATIVE_SOURCES})
target_link_libraries(wisp_standin PUBLIC wisp_plugin)

include(cmake/Fuzz.cmake)
# The fuzz preset builds only the fuzz targets.
if(WISP_FUZZ)
  return()
endif()

file(GLOB WISP_CLI_SOURCES CONFIGURE_DEPENDS cli/*.cpp)
list(FILTER WISP_CLI_SOURCES EXCLUDE REGEX "_win\\.cpp$")
if(WISP_CLI_SOURCES)
  add_executable(wispmarble ${WISP_CLI_SOURCES})
  target_link_libraries(wispmarble PRIVATE wisp_standin PNG::PNG ZLIB::ZLIB)
  # PREFIX/bin/wispmarble, and the module whose PiPL it reads in PREFIX/share/wispmarble, where
  # the program looks for it when none lies beside it.
  include(GNUInstallDirs)
  install(TARGETS wispmarble RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(WISP_INSTALL_MODULE "${CMAKE_SOURCE_DIR}/build/win64/WispMarbleCloud.8bf" CACHE FILEPATH
    "the module installed beside the native wispmarble (installed only when it exists)")
  install(FILES ${WISP_INSTALL_MODULE} DESTINATION ${CMAKE_INSTALL_DATADIR}/wispmarble OPTIONAL)
endif()

# One test program per file; each test case is its own CTest test.
file(GLOB WISP_NATIVE_TESTS CONFIGURE_DEPENDS tests/native/*_test.cpp)
foreach(test_source ${WISP_NATIVE_TESTS})
  get_filename_component(test_name ${test_source} NAME_WE)
  add_executable(${test_name} ${test_source})
  target_link_libraries(${test_name} PRIVATE wisp_standin GTest::gtest_main GTest::gmock PNG::PNG)
  target_compile_definitions(${test_name} PRIVATE WISP_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    WISP_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/testdata"
    WISP_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${test_name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS native)
endforeach()

# Tests written as scripts (the command-line program end to end).
file(GLOB WISP_SCRIPT_TESTS CONFIGURE_DEPENDS tests/scripts/*.sh)
foreach(script ${WISP_SCRIPT_TESTS})
  get_filename_component(script_name ${script} NAME_WE)
  add_test(NAME script.${script_name} COMMAND bash ${script} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
endforeach()

if(WISP_BENCHMARKS AND NOT WISP_SANITIZE)
  find_package(benchmark QUIET)
  file(GLOB WISP_BENCH_SOURCES CONFIGURE_DEPENDS bench/*.cpp)
  if(benchmark_FOUND AND WISP_BENCH_SOURCES)
    add_executable(wisp_bench ${WISP_BENCH_SOURCES})
    target_link_libraries(wisp_bench PRIVATE wisp_standin benchmark::benchmark)
    # The whole job runs the command-line program.
    target_compile_definitions(wisp_bench PRIVATE WISP_CLI_PATH="$<TARGET_FILE:wispmarble>"
                                                  WISP_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(wisp_bench wispmarble)
  endif()
endif()

# The C++ sources follow .clang-format.
find_program(WISP_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(WISP_CLANG_FORMAT AND NOT WISP_SANITIZE)
  add_test(NAME format.clang_format
    COMMAND sh -c "git ls-files '*.cpp' '*.h' | xargs '${WISP_CLANG_FORMAT}' --dry-run -Werror"
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endif()
