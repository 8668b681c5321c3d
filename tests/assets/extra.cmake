# The packer tool's test runs the tool.
add_dependencies(test_assets korel-pack)
# Test pictures are made with their checksums.
target_link_libraries(test_assets PRIVATE z)
