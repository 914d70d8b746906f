# The release package, made from the 64-bit build's tree: WispMarbleCloud-<version>-windows.zip
# with x86/WispMarbleCloud.8bf (from the win32 build), x64/WispMarbleCloud.8bf and INSTALL.txt.
# The maker's notice as the resources carry it.
file(STRINGS resources/ResourceIds.h WISP_COPYRIGHT_LINE REGEX "^#define PLUGIN_COPYRIGHT ")
string(REGEX REPLACE "^#define PLUGIN_COPYRIGHT \"(.*)\"$" "\\1" WISP_COPYRIGHT "${WISP_COPYRIGHT_LINE}")
configure_file(docs/INSTALL.txt ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/INSTALL.txt DESTINATION . COMPONENT docs)

set(WISP_X86_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/win32" CACHE PATH
  "the 32-bit build whose module the release package holds")
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/build)
# Both builds' install rules: the 32-bit module from its own tree, everything of this one.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${WISP_X86_BUILD_DIR};${PROJECT_NAME};module;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)

add_test(NAME module.package_contents COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/module/package_contents.py
  ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${PROJECT_VERSION}
  ${WISP_X86_BUILD_DIR}/WispMarbleCloud.8bf $<TARGET_FILE:WispMarbleCloud> ${WISP_COPYRIGHT})
set_tests_properties(module.package_contents PROPERTIES LABELS module)
