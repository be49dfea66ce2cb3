# zlib, libwebp, libspng and GoogleTest: from Debian's archive in the presets,
# from the named prefixes in a build on Windows itself.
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

    # libspng (the pixels of PNGs that hide their text in them), likewise.
    set(TARNWICK_SPNG_PREFIX "" CACHE PATH "Install prefix of a static MinGW libspng")
    if(TARNWICK_SPNG_PREFIX)
        set(SPNG_PREFIX ${TARNWICK_SPNG_PREFIX})
    else()
        execute_process(
            COMMAND ${CMAKE_SOURCE_DIR}/tools/build-libspng-mingw.sh ${CMAKE_BINARY_DIR} ${CMAKE_TOOLCHAIN_FILE}
            RESULT_VARIABLE spng_result)
        if(NOT spng_result EQUAL 0)
            message(FATAL_ERROR "building libspng for MinGW-w64 failed")
        endif()
        set(SPNG_PREFIX ${CMAKE_BINARY_DIR}/deps/libspng/install)
    endif()
    # An imported library rather than a path, so the linker meets zlib after it.
    add_library(tarnwick_spng STATIC IMPORTED)
    set_target_properties(tarnwick_spng PROPERTIES
        IMPORTED_LOCATION ${SPNG_PREFIX}/lib/libspng_static.a
        INTERFACE_INCLUDE_DIRECTORIES ${SPNG_PREFIX}/include
        # The header marks its functions for import from a DLL unless told the library is static.
        INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC
        INTERFACE_LINK_LIBRARIES tarnwick_zlib)
else()
    find_package(ZLIB REQUIRED)
    add_library(tarnwick_zlib INTERFACE)
    target_link_libraries(tarnwick_zlib INTERFACE ZLIB::ZLIB)

    find_package(PkgConfig REQUIRED)
    pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
    add_library(tarnwick_webp INTERFACE)
    target_link_libraries(tarnwick_webp INTERFACE PkgConfig::WEBP)

    pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
    add_library(tarnwick_spng INTERFACE)
    target_link_libraries(tarnwick_spng INTERFACE PkgConfig::SPNG)
endif()

find_package(Threads REQUIRED)

if(TARNWICK_TESTS)
    # GoogleTest built from source with the tests' own flags (the sanitizers, the
    # static MinGW runtime) where sources are at hand: Debian's googletest package
    # puts them in /usr/src/googletest. Elsewhere (MSYS2's gtest package, vcpkg)
    # an installed GoogleTest is used; -DTARNWICK_TESTS=OFF builds without one.
    if(EXISTS /usr/src/googletest/CMakeLists.txt)
        set(gtest_source_default /usr/src/googletest)
    else()
        set(gtest_source_default "")
    endif()
    set(GTEST_SOURCE_DIR "${gtest_source_default}" CACHE PATH
        "GoogleTest sources to build with the tests; empty: find an installed GoogleTest")
    if(GTEST_SOURCE_DIR)
        if(NOT EXISTS ${GTEST_SOURCE_DIR}/CMakeLists.txt)
            message(FATAL_ERROR "GTEST_SOURCE_DIR=${GTEST_SOURCE_DIR} holds no GoogleTest sources")
        endif()
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
        add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    else()
        find_package(GTest)
        if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gtest_main OR NOT TARGET GTest::gmock)
            message(FATAL_ERROR "GoogleTest (with GoogleMock) was not found. Install it (Debian: googletest; "
                "MSYS2: mingw-w64-ucrt-x86_64-gtest), name its sources with -DGTEST_SOURCE_DIR=DIR or its "
                "installation with -DCMAKE_PREFIX_PATH=DIR, or configure with -DTARNWICK_TESTS=OFF.")
        endif()
    endif()
endif()
