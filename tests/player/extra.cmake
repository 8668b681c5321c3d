# The player and the demo package it runs.
add_dependencies(test_player korel-player demo_package)
