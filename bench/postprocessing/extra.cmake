target_compile_definitions(bench_postprocessing PRIVATE KOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
