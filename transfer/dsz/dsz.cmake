# The DSZ command: the default protocol templates' command lines run through
# lrzsz. A program of its own, built beside porthaul (build/DSZ) so that
# children find it on the PATH Porthaul hands them; the root installs it.
set(dsz_directory ${CMAKE_CURRENT_LIST_DIR})

add_library(dsz_core STATIC ${dsz_directory}/dsz_request.cpp ${dsz_directory}/dsz_receive.cpp
            ${dsz_directory}/dsz_line.cpp)
target_include_directories(dsz_core PUBLIC ${PROJECT_SOURCE_DIR})
porthaul_warnings(dsz_core)

add_executable(DSZ ${dsz_directory}/dsz_main.cpp)
target_link_libraries(DSZ PRIVATE dsz_core)
porthaul_warnings(DSZ)
set_target_properties(DSZ PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Building Porthaul builds DSZ too.
add_dependencies(transfer DSZ)

if(PORTHAUL_TESTS)
  file(GLOB dsz_tests CONFIGURE_DEPENDS ${dsz_directory}/*_test.cpp)
  add_executable(dsz_tests ${dsz_tests})
  target_link_libraries(dsz_tests PRIVATE dsz_core GTest::gtest GTest::gtest_main)
  target_compile_definitions(dsz_tests PRIVATE DSZ_BINARY="$<TARGET_FILE:DSZ>")
  add_dependencies(dsz_tests DSZ)
  porthaul_warnings(dsz_tests)
  gtest_discover_tests(dsz_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit TIMEOUT 120)
endif()
