# Some tests count the web service's open transfers through its private test access.
target_include_directories(test_net PRIVATE ${CMAKE_SOURCE_DIR}/engine/src)
