target_compile_definitions(bench_postprocessing PRIVATE KOREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The colour shader of the render tests (testing/TestShaders.h).
target_link_libraries(bench_postprocessing PRIVATE korel_testing)
