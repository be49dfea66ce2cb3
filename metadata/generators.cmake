# The WebUI, NovelAI and ComfyUI text parsers: pure functions over UTF-16 text.
add_library(generators STATIC
    ${CMAKE_CURRENT_LIST_DIR}/webui_parameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/novelai_comment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/comfy_workflow.cpp
)
target_link_libraries(generators PUBLIC core)
