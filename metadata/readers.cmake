# metadata: file loading, the PNG/WebP/JPEG text readers and the choice of the
# generation text. Portable except the JPEG reader, which uses the Windows
# imaging component on Windows and the file's own EXIF segment elsewhere.
add_library(metadata STATIC
    png_text.cpp
    user_comment.cpp
    tiff_user_comment.cpp
    webp_user_comment.cpp
    jpeg_exif.cpp
    image_format.cpp
    read_image_metadata.cpp
    generation_text.cpp
)
if(WIN32)
    target_sources(metadata PRIVATE file_bytes_win.cpp file_view_win.cpp jpeg_user_comment_win.cpp user_comment_variant_win.cpp)
    target_link_libraries(metadata PUBLIC ole32 oleaut32 windowscodecs uuid)
else()
    target_sources(metadata PRIVATE file_bytes.cpp file_view.cpp jpeg_user_comment.cpp)
endif()
target_link_libraries(metadata PUBLIC core generators PRIVATE tarnwick_zlib)
include(${CMAKE_CURRENT_LIST_DIR}/more_readers.cmake)
