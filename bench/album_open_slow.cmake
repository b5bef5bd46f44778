# Opening a cold 100 000-entry album from a slow medium: its folder mounted
# afresh for each open through slow_medium_fs (FUSE, reads at a set rate,
# counts the bytes), the program's open against the engine's count alone.
pkg_check_modules(FUSE3 QUIET IMPORTED_TARGET fuse3)
if(TARGET lx_mainwindow AND NOT FUSE3_FOUND)
    message(STATUS "bench_album_open_slow is not built: libfuse3-dev is missing (scripts/setup installs it)")
endif()
if(TARGET lx_mainwindow AND FUSE3_FOUND)
    add_executable(slow_medium_fs ${CMAKE_CURRENT_LIST_DIR}/slow_medium_fs.cpp)
    target_link_libraries(slow_medium_fs PRIVATE PkgConfig::FUSE3)
    lumadex_benchmark(album_open_slow ${CMAKE_CURRENT_LIST_DIR}/album_open_slow_bench.cpp DEPS lx_mainwindow)
    add_dependencies(bench_album_open_slow slow_medium_fs)
    target_compile_definitions(bench_album_open_slow PRIVATE LX_SLOW_MEDIUM_FS="$<TARGET_FILE:slow_medium_fs>")
endif()
