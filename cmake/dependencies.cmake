# zlib, libwebp and GoogleTest, all from Debian's archive.
if(WIN32)
    # libz-mingw-w64-dev provides the static MinGW zlib.
    find_library(ZLIB_STATIC NAMES libz.a z REQUIRED)
    find_path(ZLIB_INCLUDE zlib.h REQUIRED)
    add_library(tarnwick_zlib INTERFACE)
    target_link_libraries(tarnwick_zlib INTERFACE ${ZLIB_STATIC})
    target_include_directories(tarnwick_zlib INTERFACE ${ZLIB_INCLUDE})

    # A libwebp built elsewhere (e.g. on a Windows machine) can be named with
    # TARNWICK_WEBP_PREFIX; otherwise the cross build compiles Debian's source
    # package once per build folder.
    set(TARNWICK_WEBP_PREFIX "" CACHE PATH "Install prefix of a static MinGW libwebp (decoder, demux)")
    if(TARNWICK_WEBP_PREFIX)
        set(WEBP_PREFIX ${TARNWICK_WEBP_PREFIX})
    else()
        execute_process(
            COMMAND ${CMAKE_SOURCE_DIR}/tools/build-libwebp-mingw.sh ${CMAKE_BINARY_DIR} ${CMAKE_TOOLCHAIN_FILE}
            RESULT_VARIABLE webp_result)
        if(NOT webp_result EQUAL 0)
            message(FATAL_ERROR "building libwebp for MinGW-w64 failed")
        endif()
        set(WEBP_PREFIX ${CMAKE_BINARY_DIR}/deps/libwebp/install)
    endif()
    add_library(tarnwick_webp INTERFACE)
    target_include_directories(tarnwick_webp INTERFACE ${WEBP_PREFIX}/include)
    target_link_libraries(tarnwick_webp INTERFACE ${WEBP_PREFIX}/lib/libwebpdemux.a ${WEBP_PREFIX}/lib/libwebp.a)
else()
    find_package(ZLIB REQUIRED)
    add_library(tarnwick_zlib INTERFACE)
    target_link_libraries(tarnwick_zlib INTERFACE ZLIB::ZLIB)

    find_package(PkgConfig REQUIRED)
    pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
    add_library(tarnwick_webp INTERFACE)
    target_link_libraries(tarnwick_webp INTERFACE PkgConfig::WEBP)
endif()

find_package(Threads REQUIRED)

if(TARNWICK_TESTS)
    # GoogleTest from the sources Debian's googletest package installs.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
