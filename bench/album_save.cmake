# Saving one entry of the open album as the main window saves it (the
# table, its 43 tags, the marks beside the full-text index and the index),
# with the syncs each save makes counted, against the same number of small
# synced writes.
if(TARGET lx_album)
    lumadex_benchmark(album_save ${CMAKE_CURRENT_LIST_DIR}/album_save_bench.cpp DEPS lx_album)
    target_include_directories(bench_album_save PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
