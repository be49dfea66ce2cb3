# Hostile files for the readers: compression bomb, nesting, lying offsets.
tarnwick_add_test(metadata_hostile_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_input_test.cpp
    LIBS metadata fixture_writers tarnwick_zlib Threads::Threads)
