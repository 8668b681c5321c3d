# The demo's native libraries and echo server, and ENet and the channel code for the direct references.
add_dependencies(bench_bridge demo_package korel-echo-server)
target_link_libraries(bench_bridge PRIVATE PkgConfig::ENET demo_crypt_session)
target_include_directories(bench_bridge PRIVATE ${CMAKE_SOURCE_DIR}/demo/native)
target_compile_definitions(bench_bridge PRIVATE KOREL_DEMO_PACKAGE="${CMAKE_BINARY_DIR}/demo/package"
  KOREL_ECHO_SERVER="$<TARGET_FILE:korel-echo-server>")
