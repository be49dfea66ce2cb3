# Generators beyond WebUI, NovelAI and ComfyUI's prompt graph: their text
# parsers join the generators library, the readers of EXIF IFD0 and of the
# bits hidden in PNG pixels (libspng) the metadata library.
target_sources(generators PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/setting_labels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/invokeai.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fooocus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/swarmui.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_user_comment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/comfy_editor_workflow.cpp
)
target_sources(metadata PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/exif_ifd0_texts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stealth_bits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stealth_png.cpp
    ${CMAKE_CURRENT_LIST_DIR}/more_generation_info.cpp
)
target_link_libraries(metadata PRIVATE tarnwick_spng)
