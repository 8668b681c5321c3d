# Code modules built for the runtime tests.
korel_test_module(runtime SampleModule ${CMAKE_CURRENT_SOURCE_DIR}/runtime/modules/Sample.cpp)
korel_test_module(runtime NoManifest ${CMAKE_CURRENT_SOURCE_DIR}/runtime/modules/NoManifest.cpp)
# The signing tool, run by its own test.
add_dependencies(test_runtime korel-modsign)
target_compile_definitions(test_runtime PRIVATE KOREL_MODSIGN="$<TARGET_FILE:korel-modsign>")
