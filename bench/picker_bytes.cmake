# The picker's bytes per move: the picker on the in-memory platform, its
# screens through the refresher's translation. Part of `bench`.
add_executable(picker_bytes ${CMAKE_CURRENT_LIST_DIR}/picker_bytes.cpp)
target_link_libraries(picker_bytes PRIVATE picker platform_fake platform_terminal)
porthaul_warnings(picker_bytes)
add_custom_target(bench_picker_bytes COMMAND $<TARGET_FILE:picker_bytes> DEPENDS picker_bytes
                  VERBATIM USES_TERMINAL)
add_dependencies(bench bench_picker_bytes)
