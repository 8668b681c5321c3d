target_compile_definitions(bench_pipeline PRIVATE KOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
