# views: what the image-information tab shows, derived from a read record.
add_library(views STATIC
    ${CMAKE_CURRENT_LIST_DIR}/key_settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prompt_sources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/detail_texts.cpp
)
target_link_libraries(views PUBLIC core)
