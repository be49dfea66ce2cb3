#!/usr/bin/env bash
# Builds libspng as a static MinGW-w64 library from Debian's own source
# package, once per build folder. Its CMake project names the shared target
# when it sets up the static one, so both are configured and only the static
# library is built and copied into the prefix with its header.
# Usage: build-libspng-mingw.sh BUILD_DIR TOOLCHAIN_FILE
set -euo pipefail
build_dir=$1
toolchain=$2
root="$build_dir/deps/libspng"
prefix="$root/install"
if [[ -f "$prefix/lib/libspng_static.a" && -f "$prefix/include/spng.h" ]]; then
    exit 0
fi
mkdir -p "$root/src"
if ! compgen -G "$root/src/libspng-*/spng/spng.c" >/dev/null; then
    (cd "$root/src" && apt-get source -q libspng >/dev/null 2>"$root/apt-source.log") || {
        cat "$root/apt-source.log" >&2
        echo "libspng: 'apt-get source libspng' failed; run tools/setup.sh first" >&2
        exit 1
    }
fi
src=$(compgen -G "$root/src/libspng-*/spng/spng.c" | head -n1)
src=$(dirname "$(dirname "$src")")
cmake -S "$src" -B "$root/build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DSPNG_SHARED=ON -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF >"$root/configure.log" 2>&1 ||
    { cat "$root/configure.log" >&2; exit 1; }
cmake --build "$root/build" --target spng_static -j"${TARNWICK_JOBS:-$(nproc)}" >"$root/build.log" 2>&1 ||
    { tail -50 "$root/build.log" >&2; exit 1; }
mkdir -p "$prefix/lib" "$prefix/include"
cp "$root/build/libspng_static.a" "$prefix/lib/"
cp "$src/spng/spng.h" "$prefix/include/"
