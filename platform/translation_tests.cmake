# The pure translations of the terminal platform: code page 437 (also used on
# the fake platform, for display names), the terminal's capability record
# (the one reader of terminfo, through ncurses' terminfo library), the
# refresher's output bytes and the key decoder (platform_terminal); and their
# tests, the refresher's against libvterm.
target_sources(platform_common PRIVATE ${CMAKE_CURRENT_LIST_DIR}/code_page_437.cpp)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)

add_library(platform_terminal STATIC ${CMAKE_CURRENT_LIST_DIR}/terminal_capabilities.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/terminal_output.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/ascii_glyphs.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/key_decoder.cpp)
target_link_libraries(platform_terminal PUBLIC platform_common PRIVATE PkgConfig::TINFO)
porthaul_warnings(platform_terminal)

if(PORTHAUL_TESTS)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
  file(GLOB translation_tests CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/code_page_437_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_capabilities_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_output_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_decoder_test.cpp)
  porthaul_test(platform_translation_tests ${translation_tests}
    LIBS platform_terminal PkgConfig::VTERM)
endif()
