#!/usr/bin/env bash
# Debian source packages compiled as static MinGW-w64 libraries for the Windows
# build. Two steps, so that configuring never needs the network or root:
#
#   mingw-dep.sh fetch SOURCES PACKAGE...
#       tools/setup.sh only: unpacks each source package ("apt-get source",
#       through the deb-src entry setup.sh derives) into SOURCES/PACKAGE,
#       unless it is there already.
#
#   mingw-dep.sh build --sources SOURCES --package PACKAGE --into DIR --cc CC --cxx CXX
#                      [--toolchain FILE] [--output FILE]... BUILD
#       cmake/dependencies.cmake, at configure time: builds the unpacked
#       package in DIR/build and installs it into DIR/install. Nothing is done
#       when every --output (relative to DIR/install) exists and DIR/stamp
#       matches: the compilers' versions, the package version and BUILD. A new
#       compiler, package or set of options rebuilds from scratch.
#
# BUILD is the way the package builds, either
#   --cmake [--cmake-arg ARG]... [--target TARGET]... [--install] [--copy FROM DEST]...
#       configures the package's CMake project with the toolchain file
#       (Release, installing into DIR/install), builds the targets (without
#       --target: everything), runs the project's own install when asked and
#       copies the files named by --copy (FROM is "build/PATH" or
#       "source/PATH", DEST a folder under the prefix).
#   --commands 'SHELL COMMANDS'
#       run by bash in DIR/build with SRC (the unpacked source, shared by every
#       build folder: build out of it, never in it), PREFIX, HOST
#       (x86_64-w64-mingw32), CC, CXX, AR, RANLIB, TOOLCHAIN and JOBS set.
#
# Logs go to DIR/*.log; a failure prints the end of the log and exits non-zero.
set -euo pipefail

die() {
    echo "mingw-dep: $*" >&2
    exit 1
}

# The folder of the unpacked package: the one holding debian/changelog.
unpacked_source() {
    local dir=$1/$2 found
    [[ -f "$dir/.fetched" ]] || return 1
    found=$(compgen -G "$dir/*/debian/changelog" | head -n1) || return 1
    [[ -n "$found" ]] && dirname "$(dirname "$found")"
}

fetch() {
    local sources=$1 package
    shift
    mkdir -p "$sources"
    for package in "$@"; do
        unpacked_source "$sources" "$package" >/dev/null && continue
        rm -rf "${sources:?}/$package"
        mkdir -p "$sources/$package"
        echo "setup: fetching Debian's source package $package"
        if ! (cd "$sources/$package" && apt-get source -q "$package" >apt-source.log 2>&1); then
            cat "$sources/$package/apt-source.log" >&2
            die "'apt-get source $package' failed (is there a deb-src entry? tools/setup.sh adds one)"
        fi
        touch "$sources/$package/.fetched"
    done
}

# What makes a compiler this compiler: its version line, and the size and time
# of the driver and of the compiler proper it runs (a Debian upgrade of the
# same version string replaces those files).
compiler_identity() {
    local compiler=$1 proper=$2 driver program
    driver=$(command -v "$compiler") || return 1
    "$compiler" --version 2>/dev/null | head -n1 || return 1
    for program in "$(readlink -f "$driver")" "$("$compiler" -print-prog-name="$proper" 2>/dev/null)"; do
        [[ -f "$program" ]] && stat -L -c '%n %s %Y' "$program"
    done
    return 0
}

# Runs a command with its output in a log; on failure shows the log's end.
logged() {
    local log=$1
    shift
    "$@" >>"$log" 2>&1 || {
        tail -n 50 "$log" >&2
        die "$package: '$*' failed; the whole log is $log"
    }
}

build() {
    local sources="" package="" into="" cc="" cxx="" toolchain="" kind=""
    local outputs=() cmake_args=() targets=() copies=() commands="" install=0
    while (($#)); do
        case $1 in
        --sources) sources=$2; shift ;;
        --package) package=$2; shift ;;
        --into) into=$2; shift ;;
        --cc) cc=$2; shift ;;
        --cxx) cxx=$2; shift ;;
        --toolchain) toolchain=$2; shift ;;
        --output) outputs+=("$2"); shift ;;
        --cmake) kind=cmake ;;
        --cmake-arg) cmake_args+=("$2"); shift ;;
        --target) targets+=("$2"); shift ;;
        --install) install=1 ;;
        --copy) copies+=("$2" "$3"); shift 2 ;;
        --commands) kind=commands commands=$2; shift ;;
        *) die "unknown option $1" ;;
        esac
        shift
    done
    [[ -n "$sources" && -n "$package" && -n "$into" && -n "$cc" && -n "$cxx" ]] ||
        die "build needs --sources, --package, --into, --cc and --cxx"
    [[ -n "$kind" ]] || die "$package: say how it builds: --cmake or --commands"
    [[ $kind != cmake || -n "$toolchain" ]] || die "$package: a --cmake build needs --toolchain"
    ((${#outputs[@]})) || die "$package: name at least one --output"
    # The build commands run in another folder.
    sources=$(realpath -m "$sources") into=$(realpath -m "$into")
    [[ -z "$toolchain" ]] || toolchain=$(realpath -m "$toolchain")

    local src
    src=$(unpacked_source "$sources" "$package") ||
        die "$package: Debian's source package is not unpacked in $sources/$package; run tools/setup.sh"

    local cc_identity cxx_identity
    cc_identity=$(compiler_identity "$cc" cc1) || die "$package: the compiler $cc does not run"
    cxx_identity=$(compiler_identity "$cxx" cc1plus) || die "$package: the compiler $cxx does not run"
    local stamp
    stamp=$(printf '%s\n' "cc: $cc_identity" "cxx: $cxx_identity" \
        "package: $(head -n1 "$src/debian/changelog")" "kind: $kind" \
        "cmake-args: ${cmake_args[*]}" "targets: ${targets[*]}" "install: $install" "copies: ${copies[*]}" "commands: $commands")

    local prefix=$into/install output missing=0
    for output in "${outputs[@]}"; do
        [[ -e "$prefix/$output" ]] || missing=1
    done
    if ((!missing)) && [[ -f "$into/stamp" && "$(cat "$into/stamp")" == "$stamp" ]]; then
        return 0
    fi

    echo "mingw-dep: building $package for MinGW-w64 in $into"
    rm -rf "$into/build" "$prefix" "$into/stamp" "$into"/*.log
    mkdir -p "$into/build" "$prefix"
    local jobs=${TARNWICK_JOBS:-$(nproc)} log=$into/build.log
    if [[ $kind == cmake ]]; then
        logged "$into/configure.log" cmake -S "$src" -B "$into/build" -G "Unix Makefiles" \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
            "${cmake_args[@]}"
        local build_targets=()
        ((${#targets[@]})) && build_targets=(--target "${targets[@]}")
        logged "$log" cmake --build "$into/build" -j"$jobs" "${build_targets[@]}"
        ((install)) && logged "$log" cmake --build "$into/build" -j"$jobs" --target install
        local i from
        for ((i = 0; i < ${#copies[@]}; i += 2)); do
            from=${copies[i]}
            case $from in
            build/*) from=$into/build/${from#build/} ;;
            source/*) from=$src/${from#source/} ;;
            *) die "$package: --copy takes build/PATH or source/PATH, not $from" ;;
            esac
            mkdir -p "$prefix/${copies[i + 1]}"
            logged "$log" cp "$from" "$prefix/${copies[i + 1]}/"
        done
    else
        local host=x86_64-w64-mingw32
        (
            cd "$into/build"
            export SRC=$src PREFIX=$prefix HOST=$host CC=$cc CXX=$cxx AR=$host-ar RANLIB=$host-ranlib \
                TOOLCHAIN=$toolchain JOBS=$jobs
            logged "$log" bash -euo pipefail -c "$commands"
        )
    fi
    for output in "${outputs[@]}"; do
        [[ -e "$prefix/$output" ]] || die "$package: the build did not make $output (see $into/*.log)"
    done
    # Last, so that a build cut short is never taken for a finished one.
    printf '%s\n' "$stamp" >"$into/stamp"
}

case ${1:-} in
fetch)
    shift
    (($# >= 2)) || die "usage: mingw-dep.sh fetch SOURCES PACKAGE..."
    fetch "$@"
    ;;
build)
    shift
    build "$@"
    ;;
*) die "usage: mingw-dep.sh fetch SOURCES PACKAGE... | mingw-dep.sh build OPTIONS (see the script's head)" ;;
esac
