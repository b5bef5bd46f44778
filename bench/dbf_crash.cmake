# Recovery of the DBF engine at length: writers killed at random points and
# power cuts played through the I/O seam, each followed by a writer's open
# and the full check of tests/platform/dbf/crash_model.h.
if(TARGET lx_dbf)
    lumadex_benchmark(dbf_crash ${CMAKE_CURRENT_LIST_DIR}/dbf_crash_bench.cpp DEPS lx_dbf)
    target_include_directories(bench_dbf_crash PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/dbf)
endif()
