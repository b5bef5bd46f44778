# The guards of an index another program wrote against this engine's own:
# a read-only open and the first order from a slow medium (slow_medium_fs,
# FUSE, reads at a set rate and counts the bytes), and a move beside a
# process that commits before each.
pkg_check_modules(FUSE3 QUIET IMPORTED_TARGET fuse3)
if(TARGET lx_dbf AND FUSE3_FOUND)
    if(NOT TARGET slow_medium_fs)
        add_executable(slow_medium_fs ${CMAKE_CURRENT_LIST_DIR}/slow_medium_fs.cpp)
        target_link_libraries(slow_medium_fs PRIVATE PkgConfig::FUSE3)
    endif()
    lumadex_benchmark(dbf_guard ${CMAKE_CURRENT_LIST_DIR}/dbf_guard_bench.cpp DEPS lx_dbf)
    target_include_directories(bench_dbf_guard PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    add_dependencies(bench_dbf_guard slow_medium_fs)
    target_compile_definitions(bench_dbf_guard PRIVATE LX_SLOW_MEDIUM_FS="$<TARGET_FILE:slow_medium_fs>")
endif()
