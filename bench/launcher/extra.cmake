# The self-update rows run the player itself, in its own process and inside this one.
target_link_libraries(bench_launcher PRIVATE korel_player)
target_compile_definitions(bench_launcher PRIVATE KOREL_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_launcher korel-player korel-pack)
# The loopback HTTP server that serves the remote folder.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(bench_launcher PRIVATE PkgConfig::HTTPLIB)
