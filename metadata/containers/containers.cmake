# The containers' readers, part of the metadata library: PNG text chunks, the
# RIFF/WebP and JPEG walks to the EXIF structure, the EXIF/TIFF readers, the
# bits hidden in PNG pixels (libspng, libdeflate), XMP packets (expat) and the sniffing of
# the image format.
# The JPEG UserComment goes through the Windows imaging component on Windows
# and through the file's own EXIF segment elsewhere.
target_sources(metadata PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/png_chunks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/png_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/riff_chunks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/user_comment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tiff_user_comment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webp_user_comment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_segments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_parts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exif_ifd0_texts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stealth_bits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stealth_png.cpp
    ${CMAKE_CURRENT_LIST_DIR}/png_unfilter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cbor_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jumbf_boxes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/c2pa_manifest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/c2pa_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xmp_packet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xmp_properties.cpp
)
if(WIN32)
    target_sources(metadata PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/jpeg_user_comment_win.cpp
        ${CMAKE_CURRENT_LIST_DIR}/user_comment_variant_win.cpp)
    target_link_libraries(metadata PUBLIC ole32 oleaut32 windowscodecs uuid)
else()
    target_sources(metadata PRIVATE ${CMAKE_CURRENT_LIST_DIR}/jpeg_user_comment.cpp)
endif()
target_link_libraries(metadata PRIVATE tarnwick_zlib tarnwick_spng tarnwick_deflate tarnwick_expat)
