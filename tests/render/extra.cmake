# PNG decoding for the screenshot checks; the player run needs the player built.
target_include_directories(test_render PRIVATE /usr/include/stb)
add_dependencies(test_render korel-player demo_package)
