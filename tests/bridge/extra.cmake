# Stand-ins for the bridge's native libraries, each recording what it receives; and a "cryptopp" missing an entry.
set(KOREL_BRIDGE_PROBES ${CMAKE_BINARY_DIR}/tests/bridge)
foreach(lib enet cryptopp BlueDoveMediaRender)
  add_library(bridge_probe_${lib} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/bridge/probe/Probe.cpp)
  set_target_properties(bridge_probe_${lib} PROPERTIES OUTPUT_NAME ${lib}
    LIBRARY_OUTPUT_DIRECTORY ${KOREL_BRIDGE_PROBES}/probe)
  add_dependencies(test_bridge bridge_probe_${lib})
endforeach()
add_library(bridge_probe_partial SHARED ${CMAKE_CURRENT_SOURCE_DIR}/bridge/probe/Probe.cpp)
target_compile_definitions(bridge_probe_partial PRIVATE PROBE_PARTIAL)
set_target_properties(bridge_probe_partial PROPERTIES OUTPUT_NAME cryptopp
  LIBRARY_OUTPUT_DIRECTORY ${KOREL_BRIDGE_PROBES}/partial)
add_dependencies(test_bridge bridge_probe_partial)
target_compile_definitions(test_bridge PRIVATE KOREL_BRIDGE_PROBES="${KOREL_BRIDGE_PROBES}")
# The demo's native libraries and its echo server, for the end-to-end tests.
add_dependencies(test_bridge demo_package korel-echo-server)
target_compile_definitions(test_bridge PRIVATE KOREL_ECHO_SERVER="$<TARGET_FILE:korel-echo-server>")
target_include_directories(test_bridge PRIVATE ${CMAKE_SOURCE_DIR}/demo/native)
# The demo run uses the player.
add_dependencies(test_bridge korel-player)
# The render event test calls the device directly, as a plugin does.
target_link_libraries(test_bridge PRIVATE PkgConfig::EGL PkgConfig::GLES)
