# Code modules built for the runtime tests.
korel_test_module(runtime SampleModule ${CMAKE_CURRENT_SOURCE_DIR}/runtime/modules/Sample.cpp)
korel_test_module(runtime NoManifest ${CMAKE_CURRENT_SOURCE_DIR}/runtime/modules/NoManifest.cpp)
# The demo's code modules, tested from their libraries and signed by the test.
foreach(t demo_module_aotupdate demo_module_logic)
  if(TARGET ${t})
    add_dependencies(test_runtime ${t})
  endif()
endforeach()
# The signing tool, run by its own test.
add_dependencies(test_runtime korel-modsign)
target_compile_definitions(test_runtime PRIVATE KOREL_MODSIGN="$<TARGET_FILE:korel-modsign>")
