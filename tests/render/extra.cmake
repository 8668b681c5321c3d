# The player run needs the player built.
add_dependencies(test_render korel-player demo_package)
