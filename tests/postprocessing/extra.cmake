# The suite starts the render device: no leak check under the sanitizer (see tests/CMakeLists.txt).
list(APPEND KOREL_GPU_TEST_AREAS postprocessing)
# The demo run needs the player and the demo package.
add_dependencies(test_postprocessing korel-player demo_package)
