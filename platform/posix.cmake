# The platform on a real Linux terminal: raw mode, the refresher's output,
# signals, child programs, the speaker and the real file system. The pure
# translations (code page 437, the refresher's bytes, the key decoder) come
# from platform_terminal, which alone reads terminfo.

# Starting, waiting for and reporting on a child program: shared by the
# terminal platform and the DSZ command.
add_library(platform_child STATIC ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp)
target_link_libraries(platform_child PUBLIC platform_interface)
porthaul_warnings(platform_child)

add_library(platform_posix STATIC
  ${CMAKE_CURRENT_LIST_DIR}/platform_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_child.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_terminal.cpp)
target_link_libraries(platform_posix PUBLIC platform_common platform_terminal platform_child)
porthaul_warnings(platform_posix)

# The pure parts of the terminal platform and the real file system steps,
# tested without a terminal.
if(PORTHAUL_TESTS)
  file(GLOB posix_tests CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/posix_*_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/child_process_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_system_test.cpp)
  if(posix_tests)
    add_executable(platform_posix_tests ${posix_tests})
    target_link_libraries(platform_posix_tests PRIVATE platform_posix GTest::gtest GTest::gtest_main GTest::gmock)
    porthaul_warnings(platform_posix_tests)
    gtest_discover_tests(platform_posix_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit TIMEOUT 120)
  endif()
endif()
