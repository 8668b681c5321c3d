# The packer tool's test runs the tool.
add_dependencies(test_assets korel-pack)
