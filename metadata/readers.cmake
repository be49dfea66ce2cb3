# metadata: the order in which the containers' readers and the
# generator parsers are asked (read_image_metadata, the further readers) and
# the choice of the generation text, over the readers of containers/.
add_library(metadata STATIC
    read_image_metadata.cpp
    generation_text.cpp
    fallback_readers.cpp
    c2pa_provenance.cpp
    xmp_generation.cpp
    sidecar_files.cpp
)
target_link_libraries(metadata PUBLIC core generators)
include(${CMAKE_CURRENT_LIST_DIR}/containers/containers.cmake)
