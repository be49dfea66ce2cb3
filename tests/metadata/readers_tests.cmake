# Tests of the metadata readers and the selection of the generation text.
set(_readers_test_sources
    png_text_test.cpp
    exif_user_comment_test.cpp
    jpeg_user_comment_test.cpp
    read_image_metadata_test.cpp
    container_reads_test.cpp
    container_walks_test.cpp
    generation_text_test.cpp
)
if(WIN32)
    list(APPEND _readers_test_sources user_comment_variant_win_test.cpp)
endif()
tarnwick_add_test(metadata_readers_tests
    SOURCES ${_readers_test_sources}
    LIBS metadata fixture_writers)

# The shared corpus of real generator-written files, through the whole pipeline.
# The corpus lives beside the checkout; without it every case calls GTEST_SKIP,
# and CTest lists the executable as skipped. Only cases that need the corpus
# belong here: a skip line marks the whole executable skipped.
tarnwick_add_test(metadata_corpus_tests
    SOURCES corpus_test.cpp
    LIBS metadata)
set_tests_properties(metadata_corpus_tests PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The readers beyond the basic rules: EXIF IFD0, JSON UserComments, other PNG
# texts and the bits hidden in PNG pixels (libspng), in files built in the tests.
tarnwick_add_test(metadata_fallback_readers_tests
    SOURCES fallback_readers_test.cpp stealth_test.cpp
    LIBS metadata views fixture_writers)

# C2PA provenance: the CBOR reader, the JUMBF box walk and the manifest, on
# stores built in the tests.
tarnwick_add_test(metadata_c2pa_tests
    SOURCES cbor_jumbf_test.cpp c2pa_provenance_test.cpp c2pa_containers_test.cpp
    LIBS metadata fixture_writers)

# XMP packets in the three containers, the packet reader (expat) and the
# rules read from it, Midjourney's descriptions, in files built in the tests;
# and the sidecar files read beside an image.
tarnwick_add_test(metadata_xmp_tests
    SOURCES xmp_test.cpp description_readers_test.cpp sidecar_files_test.cpp
    LIBS metadata fixture_writers)
