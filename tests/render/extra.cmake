# The player run needs the player built.
add_dependencies(test_render korel-player demo_package)
# Some tests read the render service's private test access and its device-free shader parser.
target_include_directories(test_render PRIVATE ${CMAKE_SOURCE_DIR}/engine/src)
