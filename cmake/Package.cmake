# The release package, made from the 64-bit build's tree: WispMarbleCloud-<version>-windows.zip
# with x86/WispMarbleCloud.8bf (from the win32 build), x64/WispMarbleCloud.8bf,
# arm64/WispMarbleCloud.8bf (from the arm64 build) and INSTALL.txt.
# The maker's notice as the resources carry it.
file(STRINGS resources/ResourceIds.h WISP_COPYRIGHT_LINE REGEX "^#define PLUGIN_COPYRIGHT ")
string(REGEX REPLACE "^#define PLUGIN_COPYRIGHT \"(.*)\"$" "\\1" WISP_COPYRIGHT "${WISP_COPYRIGHT_LINE}")
configure_file(docs/INSTALL.txt ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/INSTALL.txt DESTINATION . COMPONENT docs)

set(WISP_X86_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/win32" CACHE PATH
  "the 32-bit build whose module the release package holds")
set(WISP_ARM64_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/arm64" CACHE PATH
  "the ARM64 build whose module the release package holds")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/build)
# The three builds' install rules: the 32-bit and the ARM64 module from their own trees, everything
# of this one.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${WISP_X86_BUILD_DIR};${PROJECT_NAME};module;/"
  "${WISP_ARM64_BUILD_DIR};${PROJECT_NAME};module;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)

add_test(NAME module.package_contents COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/module/package_contents.py
  ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${PROJECT_VERSION}
  ${WISP_X86_BUILD_DIR}/WispMarbleCloud.8bf $<TARGET_FILE:WispMarbleCloud> ${WISP_ARM64_BUILD_DIR}/WispMarbleCloud.8bf
  ${WISP_COPYRIGHT})
set_tests_properties(module.package_contents PROPERTIES LABELS module)

# The installer, beside the release package: build/WispMarbleCloud-<version>-setup.exe, from the
# three modules and INSTALL.txt (NSIS; `cmake --build build/win64 --target installer`, after the
# win32 and arm64 builds).
find_program(WISP_MAKENSIS makensis)
set(WISP_SETUP "${CMAKE_SOURCE_DIR}/build/${PROJECT_NAME}-${PROJECT_VERSION}-setup.exe")
if(WISP_MAKENSIS)
  add_custom_command(OUTPUT ${WISP_SETUP}
    COMMAND ${WISP_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} "-DCOPYRIGHT=${WISP_COPYRIGHT}"
      -DX86=${WISP_X86_BUILD_DIR}/WispMarbleCloud.8bf -DX64=$<TARGET_FILE:WispMarbleCloud>
      -DARM64=${WISP_ARM64_BUILD_DIR}/WispMarbleCloud.8bf -DINSTALL_TXT=${CMAKE_BINARY_DIR}/INSTALL.txt
      -DOUTFILE=${WISP_SETUP} ${CMAKE_SOURCE_DIR}/installer/WispMarbleCloud.nsi
    DEPENDS ${CMAKE_SOURCE_DIR}/installer/WispMarbleCloud.nsi WispMarbleCloud ${CMAKE_BINARY_DIR}/INSTALL.txt
      ${WISP_X86_BUILD_DIR}/WispMarbleCloud.8bf ${WISP_ARM64_BUILD_DIR}/WispMarbleCloud.8bf
    COMMENT "NSIS: ${WISP_SETUP}" VERBATIM)
  add_custom_target(installer DEPENDS ${WISP_SETUP})
endif()
add_test(NAME installer.silent_install COMMAND bash ${CMAKE_SOURCE_DIR}/tests/installer/silent_install.sh
  ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${WISP_SETUP} ${WISP_X86_BUILD_DIR}/WispMarbleCloud.8bf
  $<TARGET_FILE:WispMarbleCloud> ${WISP_ARM64_BUILD_DIR}/WispMarbleCloud.8bf)
# A prefix of its own: about 20 s to create, a few Wine starts.
set_tests_properties(installer.silent_install PROPERTIES LABELS wine TIMEOUT 240)
