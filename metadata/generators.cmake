# The WebUI, NovelAI and ComfyUI text parsers: pure functions over UTF-16 text.
add_library(generators STATIC
    ${CMAKE_CURRENT_LIST_DIR}/webui_parameters.cpp
)
target_link_libraries(generators PUBLIC core)
