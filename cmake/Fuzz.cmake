# Fuzz targets: fuzz/<name>.cpp, each with its seed corpus in fuzz/<name>/seeds and every input
# that ever broke it in fuzz/<name>/regressions. The fuzz preset links them with libFuzzer; every
# other build links them with a plain driver and runs both folders as an ordinary test (the Win32
# build under Wine, through the real module, and the parameter block once under every host name).

if(WIN32)
  set(WISP_FUZZ_DATA_PREFIX "Z:")
  set(WISP_FUZZ_CLI_PLATFORM cli/CliPlatform_win.cpp)
else()
  set(WISP_FUZZ_DATA_PREFIX "")
  set(WISP_FUZZ_CLI_PLATFORM cli/CliPlatform_native.cpp)
endif()

function(wisp_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(target fuzz_${name})
  if(WISP_FUZZ)
    add_executable(${target} fuzz/${name}.cpp ${FUZZ_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} fuzz/${name}.cpp fuzz/Driver.cpp ${FUZZ_SOURCES})
  endif()
  target_link_libraries(${target} PRIVATE wisp_standin ${FUZZ_LIBRARIES})
  if(WIN32)
    target_sources(${target} PRIVATE tests/wine/CrashReport.cpp)
    target_link_options(${target} PRIVATE ${WISP_HOST_LINK_OPTIONS})
    add_dependencies(${target} WispMarbleCloud)
  endif()
  if(NOT WISP_FUZZ)
    set(inputs "${WISP_FUZZ_DATA_PREFIX}${CMAKE_SOURCE_DIR}/fuzz/${name}/seeds"
               "${WISP_FUZZ_DATA_PREFIX}${CMAKE_SOURCE_DIR}/fuzz/${name}/regressions")
    add_test(NAME fuzz.${name} COMMAND ${target} ${inputs})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endif()
endfunction()

if(WIN32)
  wisp_fuzz_target(parameter_block SOURCES noise/Noise.cpp)
else()
  wisp_fuzz_target(parameter_block)
endif()
wisp_fuzz_target(descriptor_playback)
wisp_fuzz_target(descriptor_text)
wisp_fuzz_target(pe_resources)
wisp_fuzz_target(pipl)
wisp_fuzz_target(flag_values SOURCES cli/Values.cpp)
if(WIN32)
  if(WISP_HAVE_PNG)
    wisp_fuzz_target(image_files SOURCES cli/ImageFiles.cpp ${WISP_FUZZ_CLI_PLATFORM} LIBRARIES wisp_png)
  endif()
elseif(WISP_FUZZ AND EXISTS "${CMAKE_SOURCE_DIR}/build/deps/libpng/png.c")
  # libpng from its source (scripts/install-deps.sh fetches it), instrumented like the rest, so
  # that the fuzzer follows the decoder's branches too.
  set(png_source "${CMAKE_SOURCE_DIR}/build/deps/libpng")
  file(GLOB png_sources "${png_source}/png*.c")
  list(FILTER png_sources EXCLUDE REGEX "pngtest\\.c$")
  add_library(wisp_fuzz_png STATIC ${png_sources})
  configure_file("${png_source}/scripts/pnglibconf.h.prebuilt" "${CMAKE_BINARY_DIR}/png/pnglibconf.h" COPYONLY)
  target_include_directories(wisp_fuzz_png PUBLIC "${png_source}" "${CMAKE_BINARY_DIR}/png")
  target_compile_options(wisp_fuzz_png PRIVATE -w)
  target_link_libraries(wisp_fuzz_png PUBLIC z)
  wisp_fuzz_target(image_files SOURCES cli/ImageFiles.cpp ${WISP_FUZZ_CLI_PLATFORM} LIBRARIES wisp_fuzz_png)
else()
  wisp_fuzz_target(image_files SOURCES cli/ImageFiles.cpp ${WISP_FUZZ_CLI_PLATFORM} LIBRARIES PNG::PNG)
endif()

# The real module identifies its host from the program's file name: the parameter block's
# inputs again under each host's name, from a folder that holds a copy of the module.
if(WIN32 AND NOT WISP_FUZZ)
  foreach(host_exe Photoshp.exe AfterFX.exe premiere.exe Fireworks.exe)
    add_test(NAME fuzz.parameter_block.${host_exe}
      COMMAND bash ${CMAKE_SOURCE_DIR}/fuzz/run-as-host.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:fuzz_parameter_block>
        $<TARGET_FILE:WispMarbleCloud> ${host_exe}
        "Z:${CMAKE_SOURCE_DIR}/fuzz/parameter_block/seeds" "Z:${CMAKE_SOURCE_DIR}/fuzz/parameter_block/regressions")
    set_tests_properties(fuzz.parameter_block.${host_exe} PROPERTIES LABELS "fuzz;wine" TIMEOUT 300)
  endforeach()
endif()
