#!/usr/bin/env bash
# Builds libwebp (decoder, demux, sharpyuv) as static MinGW-w64 libraries from
# Debian's own source package, once per build folder.
# Usage: build-libwebp-mingw.sh BUILD_DIR TOOLCHAIN_FILE
set -euo pipefail
build_dir=$1
toolchain=$2
root="$build_dir/deps/libwebp"
prefix="$root/install"
if [[ -f "$prefix/lib/libwebp.a" && -f "$prefix/lib/libwebpdemux.a" ]]; then
    exit 0
fi
mkdir -p "$root/src"
if ! compgen -G "$root/src/libwebp-*/CMakeLists.txt" >/dev/null; then
    (cd "$root/src" && apt-get source -q libwebp >/dev/null 2>"$root/apt-source.log") || {
        cat "$root/apt-source.log" >&2
        echo "libwebp: 'apt-get source libwebp' failed; run tools/setup.sh first" >&2
        exit 1
    }
fi
src=$(compgen -G "$root/src/libwebp-*/CMakeLists.txt" | head -n1)
src=$(dirname "$src")
cmake -S "$src" -B "$root/build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF -DWEBP_USE_THREAD=ON >"$root/configure.log" 2>&1 ||
    { cat "$root/configure.log" >&2; exit 1; }
cmake --build "$root/build" --target webpdecoder webpdemux -j"${TARNWICK_JOBS:-$(nproc)}" >"$root/build.log" 2>&1 ||
    { tail -50 "$root/build.log" >&2; exit 1; }
cmake --build "$root/build" --target install >>"$root/build.log" 2>&1 ||
    { tail -50 "$root/build.log" >&2; exit 1; }
