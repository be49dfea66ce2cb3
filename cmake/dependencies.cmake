# zlib, libwebp, libspng, libdeflate, SQLite, expat and GoogleTest: from Debian's archive in the presets,
# from the named prefixes in a build on Windows itself.
# Everything comes from Debian's archive, installed by tools/setup.sh; a
# configure step never installs or downloads anything, it says what to run.
function(tarnwick_missing what)
    message(FATAL_ERROR "${what} is missing; tools/setup.sh installs what the build needs. ${ARGN}")
endfunction()

if(WIN32)
    # libz-mingw-w64-dev provides zlib for MinGW; only its static library will
    # do, as the program and the tests run without extra DLLs. An import
    # library alone (libz.dll.a) would link but need zlib1.dll at run time.
    find_path(ZLIB_INCLUDE zlib.h)
    find_library(ZLIB_STATIC NAMES libz.a NAMES_PER_DIR)
    if(NOT ZLIB_INCLUDE OR NOT ZLIB_STATIC)
        find_library(ZLIB_IMPORT NAMES libz.dll.a)
        if(ZLIB_IMPORT AND ZLIB_INCLUDE)
            message(FATAL_ERROR "Only the import library ${ZLIB_IMPORT} of zlib was found; the Windows build links "
                "zlib statically and needs libz.a beside it (Debian: libz-mingw-w64-dev, which tools/setup.sh installs).")
        endif()
        tarnwick_missing("The static MinGW-w64 zlib (libz.a and zlib.h)")
    endif()
    add_library(tarnwick_zlib INTERFACE)
    target_link_libraries(tarnwick_zlib INTERFACE ${ZLIB_STATIC})
    target_include_directories(tarnwick_zlib INTERFACE ${ZLIB_INCLUDE})

    # libwebp and libspng: Debian's source packages (unpacked by tools/setup.sh
    # into TARNWICK_DEBIAN_SOURCES) compiled with this build's compiler into
    # deps/NAME/install by tools/mingw-dep.sh, once per build folder and again
    # when the compiler changes. A library built elsewhere (e.g. on a Windows
    # machine) can be named with TARNWICK_WEBP_PREFIX or TARNWICK_SPNG_PREFIX.
    set(TARNWICK_DEBIAN_SOURCES "${CMAKE_SOURCE_DIR}/build/debian-src" CACHE PATH
        "Debian source packages unpacked by tools/setup.sh")
    # tarnwick_mingw_dependency(PACKAGE PREFIX_VARIABLE BUILD...): builds the
    # package (see tools/mingw-dep.sh for BUILD) and sets PREFIX_VARIABLE to its
    # install prefix.
    function(tarnwick_mingw_dependency package prefix_variable)
        set(into ${CMAKE_BINARY_DIR}/deps/${package})
        execute_process(
            COMMAND bash ${CMAKE_SOURCE_DIR}/tools/mingw-dep.sh build
                --sources ${TARNWICK_DEBIAN_SOURCES} --package ${package} --into ${into}
                --cc ${CMAKE_C_COMPILER} --cxx ${CMAKE_CXX_COMPILER} --toolchain ${CMAKE_TOOLCHAIN_FILE} ${ARGN}
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${package} could not be built for MinGW-w64 (the reason is above)")
        endif()
        set(${prefix_variable} ${into}/install PARENT_SCOPE)
    endfunction()

    set(TARNWICK_WEBP_PREFIX "" CACHE PATH "Install prefix of a static MinGW libwebp (decoder, demux)")
    if(TARNWICK_WEBP_PREFIX)
        set(WEBP_PREFIX ${TARNWICK_WEBP_PREFIX})
    else()
        tarnwick_mingw_dependency(libwebp WEBP_PREFIX
            --output lib/libwebp.a --output lib/libwebpdemux.a --output include/webp/decode.h
            --cmake --target webpdecoder --target webpdemux --install
            --cmake-arg -DBUILD_SHARED_LIBS=OFF --cmake-arg -DWEBP_USE_THREAD=ON
            --cmake-arg -DWEBP_BUILD_ANIM_UTILS=OFF --cmake-arg -DWEBP_BUILD_CWEBP=OFF
            --cmake-arg -DWEBP_BUILD_DWEBP=OFF --cmake-arg -DWEBP_BUILD_GIF2WEBP=OFF
            --cmake-arg -DWEBP_BUILD_IMG2WEBP=OFF --cmake-arg -DWEBP_BUILD_VWEBP=OFF
            --cmake-arg -DWEBP_BUILD_WEBPINFO=OFF --cmake-arg -DWEBP_BUILD_LIBWEBPMUX=OFF
            --cmake-arg -DWEBP_BUILD_WEBPMUX=OFF --cmake-arg -DWEBP_BUILD_EXTRAS=OFF)
    endif()
    add_library(tarnwick_webp INTERFACE)
    target_include_directories(tarnwick_webp INTERFACE ${WEBP_PREFIX}/include)
    target_link_libraries(tarnwick_webp INTERFACE ${WEBP_PREFIX}/lib/libwebpdemux.a ${WEBP_PREFIX}/lib/libwebp.a)

    # libspng (the pixels of PNGs that hide their text in them). Its CMake
    # project names the shared target when it sets up the static one, so both
    # are configured and only the static library and the header are taken.
    set(TARNWICK_SPNG_PREFIX "" CACHE PATH "Install prefix of a static MinGW libspng")
    if(TARNWICK_SPNG_PREFIX)
        set(SPNG_PREFIX ${TARNWICK_SPNG_PREFIX})
    else()
        tarnwick_mingw_dependency(libspng SPNG_PREFIX
            --output lib/libspng_static.a --output include/spng.h
            --cmake --target spng_static
            --cmake-arg -DSPNG_SHARED=ON --cmake-arg -DSPNG_STATIC=ON --cmake-arg -DBUILD_EXAMPLES=OFF
            --copy build/libspng_static.a lib --copy source/spng/spng.h include)
    endif()
    # An imported library rather than a path, so the linker meets zlib after it.
    add_library(tarnwick_spng STATIC IMPORTED)
    set_target_properties(tarnwick_spng PROPERTIES
        IMPORTED_LOCATION ${SPNG_PREFIX}/lib/libspng_static.a
        INTERFACE_INCLUDE_DIRECTORIES ${SPNG_PREFIX}/include
        # The header marks its functions for import from a DLL unless told the library is static.
        INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC
        INTERFACE_LINK_LIBRARIES tarnwick_zlib)

    # libdeflate: a PNG's whole image data inflated in one call for the bits
    # hidden in its pixels. Debian 12's source (1.14) builds with a plain
    # Makefile; the decompressor and its zlib wrapper are compiled here with the
    # flags that Makefile gives them (the compressor is not needed). No ";" in
    # the commands: CMake would split the argument there.
    set(TARNWICK_DEFLATE_PREFIX "" CACHE PATH "Install prefix of a static MinGW libdeflate")
    if(TARNWICK_DEFLATE_PREFIX)
        set(DEFLATE_PREFIX ${TARNWICK_DEFLATE_PREFIX})
    else()
        tarnwick_mingw_dependency(libdeflate DEFLATE_PREFIX
            --output lib/libdeflate.a --output include/libdeflate.h
            --commands [[
                for source in deflate_decompress utils x86/cpu_features adler32 zlib_decompress
                do
                    "$CC" -O2 -fomit-frame-pointer -std=c99 -D_ANSI_SOURCE -fvisibility=hidden -I"$SRC" \
                        -c "$SRC/lib/$source.c" -o "$(basename "$source").o"
                done
                mkdir -p "$PREFIX/lib" "$PREFIX/include"
                rm -f "$PREFIX/lib/libdeflate.a"
                "$AR" rcs "$PREFIX/lib/libdeflate.a" ./*.o
                cp "$SRC/libdeflate.h" "$PREFIX/include/"
            ]])
    endif()
    add_library(tarnwick_deflate STATIC IMPORTED)
    set_target_properties(tarnwick_deflate PROPERTIES
        IMPORTED_LOCATION ${DEFLATE_PREFIX}/lib/libdeflate.a
        INTERFACE_INCLUDE_DIRECTORIES ${DEFLATE_PREFIX}/include)

    # SQLite with FTS5 for the archive's index. Debian's source package is
    # SQLite's whole tree: its own configure and make (for the build machine,
    # with tclsh) write the one-file amalgamation, which is then compiled with
    # this build's compiler. The options are the ones the index relies on.
    set(TARNWICK_SQLITE_PREFIX "" CACHE PATH "Install prefix of a static MinGW SQLite with FTS5")
    if(TARNWICK_SQLITE_PREFIX)
        set(SQLITE_PREFIX ${TARNWICK_SQLITE_PREFIX})
    else()
        tarnwick_mingw_dependency(sqlite3 SQLITE_PREFIX
            --output lib/libsqlite3.a --output include/sqlite3.h
            --commands [[
                env -u CC -u CXX -u AR -u RANLIB "$SRC/configure" --disable-tcl --enable-fts5 >configure.log
                make sqlite3.c >amalgamation.log
                "$CC" -O2 -DSQLITE_ENABLE_FTS5 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 \
                    -c sqlite3.c -o sqlite3.o
                mkdir -p "$PREFIX/lib" "$PREFIX/include"
                rm -f "$PREFIX/lib/libsqlite3.a"
                "$AR" rcs "$PREFIX/lib/libsqlite3.a" sqlite3.o
                cp sqlite3.h "$PREFIX/include/"
            ]])
    endif()
    add_library(tarnwick_sqlite STATIC IMPORTED)
    set_target_properties(tarnwick_sqlite PROPERTIES
        IMPORTED_LOCATION ${SQLITE_PREFIX}/lib/libsqlite3.a
        INTERFACE_INCLUDE_DIRECTORIES ${SQLITE_PREFIX}/include)

    # expat for the XMP packets. Debian's source package keeps the library's
    # CMake project one folder down, so it is configured from there. Only the
    # library: no tools, tests, examples or documentation. Debian builds it
    # with autotools and XML_GE=1 (debian/rules), and its security patches
    # test "XML_DTD == 1", which CMake's config header defines empty: both are
    # set as Debian's own build sets them.
    set(TARNWICK_EXPAT_PREFIX "" CACHE PATH "Install prefix of a static MinGW expat")
    if(TARNWICK_EXPAT_PREFIX)
        set(EXPAT_PREFIX ${TARNWICK_EXPAT_PREFIX})
    else()
        tarnwick_mingw_dependency(expat EXPAT_PREFIX
            --output lib/libexpat.a --output include/expat.h
            --commands [[
                cmake -S "$SRC/expat" -B . -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
                    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
                    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
                    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF \
                    -DCMAKE_C_FLAGS=-DXML_GE=1 >configure.log
                sed -i -e 's/^#define XML_DTD$/#define XML_DTD 1/' -e 's/^#define XML_NS$/#define XML_NS 1/' expat_config.h
                cmake --build . -j"$JOBS" --target expat >make.log
                mkdir -p "$PREFIX/lib" "$PREFIX/include"
                cp "$(find . -name 'libexpat*.a' | head -n1)" "$PREFIX/lib/libexpat.a"
                cp "$SRC/expat/lib/expat.h" "$SRC/expat/lib/expat_external.h" "$PREFIX/include/"
            ]])
    endif()
    add_library(tarnwick_expat STATIC IMPORTED)
    set_target_properties(tarnwick_expat PROPERTIES
        IMPORTED_LOCATION ${EXPAT_PREFIX}/lib/libexpat.a
        INTERFACE_INCLUDE_DIRECTORIES ${EXPAT_PREFIX}/include
        # The header marks its functions for import from a DLL unless told the library is static.
        INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
else()
    find_package(ZLIB)
    if(NOT ZLIB_FOUND)
        tarnwick_missing("zlib (zlib1g-dev)")
    endif()
    add_library(tarnwick_zlib INTERFACE)
    target_link_libraries(tarnwick_zlib INTERFACE ZLIB::ZLIB)

    # A library pkg-config found, through its static archive with
    # TARNWICK_STATIC_LIBS (and the libraries that archive needs, as
    # pkg-config --static names them), else as pkg-config gives it.
    function(tarnwick_link_found target prefix archive)
        if(TARNWICK_STATIC_LIBS)
            find_library(${prefix}_ARCHIVE NAMES ${archive} HINTS ${${prefix}_LIBRARY_DIRS} NAMES_PER_DIR)
            if(NOT ${prefix}_ARCHIVE)
                tarnwick_missing("${archive}, the static archive TARNWICK_STATIC_LIBS links")
            endif()
            set(needed ${${prefix}_STATIC_LIBRARIES})
            list(REMOVE_ITEM needed ${${prefix}_LIBRARIES})
            target_include_directories(${target} SYSTEM INTERFACE ${${prefix}_INCLUDE_DIRS})
            target_link_libraries(${target} INTERFACE ${${prefix}_ARCHIVE} ${needed})
        else()
            target_link_libraries(${target} INTERFACE PkgConfig::${prefix})
        endif()
    endfunction()

    find_package(PkgConfig)
    if(NOT PKG_CONFIG_FOUND)
        tarnwick_missing("pkg-config")
    endif()
    pkg_check_modules(WEBP IMPORTED_TARGET libwebp libwebpdemux)
    if(NOT WEBP_FOUND)
        tarnwick_missing("libwebp (libwebp-dev)")
    endif()
    add_library(tarnwick_webp INTERFACE)
    target_link_libraries(tarnwick_webp INTERFACE PkgConfig::WEBP)

    pkg_check_modules(SPNG IMPORTED_TARGET spng)
    if(NOT SPNG_FOUND)
        tarnwick_missing("libspng (libspng-dev)")
    endif()
    add_library(tarnwick_spng INTERFACE)
    target_link_libraries(tarnwick_spng INTERFACE PkgConfig::SPNG)

    pkg_check_modules(DEFLATE IMPORTED_TARGET libdeflate)
    if(NOT DEFLATE_FOUND)
        tarnwick_missing("libdeflate (libdeflate-dev)")
    endif()
    add_library(tarnwick_deflate INTERFACE)
    tarnwick_link_found(tarnwick_deflate DEFLATE libdeflate.a)

    # SQLite with FTS5 (Debian's libsqlite3-dev builds it in) for the archive's index.
    pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
    add_library(tarnwick_sqlite INTERFACE)
    tarnwick_link_found(tarnwick_sqlite SQLITE libsqlite3.a)

    # expat (libexpat1-dev) for the XMP packets.
    pkg_check_modules(EXPAT IMPORTED_TARGET expat)
    if(NOT EXPAT_FOUND)
        tarnwick_missing("expat (libexpat1-dev)")
    endif()
    add_library(tarnwick_expat INTERFACE)
    tarnwick_link_found(tarnwick_expat EXPAT libexpat.a)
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
            message(FATAL_ERROR "GoogleTest (with GoogleMock) was not found. Install it (Debian: googletest, "
                "which tools/setup.sh installs; "
                "MSYS2: mingw-w64-ucrt-x86_64-gtest), name its sources with -DGTEST_SOURCE_DIR=DIR or its "
                "installation with -DCMAKE_PREFIX_PATH=DIR, or configure with -DTARNWICK_TESTS=OFF.")
        endif()
    endif()
endif()
