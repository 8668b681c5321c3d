# The loopback HTTP server of these tests.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(test_${area} PRIVATE PkgConfig::HTTPLIB)

# Stand-ins for the compatibility module, signed by the tests with keys of their own.
set(KOREL_LAUNCHER_TEST_MODULES ${CMAKE_BINARY_DIR}/tests/launcher/modules)
foreach(variant 0 1 2)
  add_library(LauncherWxCompat${variant} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/launcher/modules/WxCompat.cpp)
  target_link_libraries(LauncherWxCompat${variant} PRIVATE korel)
  target_compile_definitions(LauncherWxCompat${variant} PRIVATE WX_VARIANT=${variant})
  set_target_properties(LauncherWxCompat${variant} PROPERTIES PREFIX "" OUTPUT_NAME WxCompat${variant}
    LIBRARY_OUTPUT_DIRECTORY ${KOREL_LAUNCHER_TEST_MODULES})
  add_dependencies(test_launcher LauncherWxCompat${variant})
endforeach()
target_compile_definitions(test_launcher PRIVATE KOREL_LAUNCHER_TEST_MODULES="${KOREL_LAUNCHER_TEST_MODULES}")
