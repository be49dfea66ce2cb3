tarnwick_add_test(generators_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/webui_parameters_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/novelai_comment_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/comfy_workflow_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/comfy_text_trace_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/json_generators_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/novelai_characters_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/description_generators_test.cpp
    LIBS generators)
