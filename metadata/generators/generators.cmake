# The generator formats: pure functions over UTF-16 text, each giving no
# result for a text that is not in its format.
add_library(generators STATIC
    ${CMAKE_CURRENT_LIST_DIR}/webui_parameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/novelai_comment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/novelai_characters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/comfy_workflow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/comfy_text_trace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/comfy_editor_workflow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/invokeai.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fooocus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/swarmui.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_user_comment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stealth_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setting_labels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/draw_things.cpp
    ${CMAKE_CURRENT_LIST_DIR}/midjourney.cpp
)
target_link_libraries(generators PUBLIC core)
