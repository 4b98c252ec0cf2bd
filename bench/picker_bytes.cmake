# The picker's bytes per move: the picker on the in-memory platform, the
# refresher's translation of its screens.
add_executable(picker_bytes ${CMAKE_CURRENT_LIST_DIR}/picker_bytes.cpp)
target_link_libraries(picker_bytes PRIVATE picker platform_fake platform_terminal)
porthaul_warnings(picker_bytes)
