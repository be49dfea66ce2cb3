tarnwick_add_test(views_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/key_settings_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/prompt_sources_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/detail_texts_test.cpp
    LIBS views)
