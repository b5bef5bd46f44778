# The commands that write many entries, each run once at real size (10 000
# entries with thumbnails) through the main window, with the album's and
# the target's tags checked against a rebuild of their index.
if(TARGET lx_mainwindow)
    lumadex_benchmark(grosse_alben ${CMAKE_CURRENT_LIST_DIR}/grosse_alben_bench.cpp DEPS lx_mainwindow)
    target_include_directories(bench_grosse_alben PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
