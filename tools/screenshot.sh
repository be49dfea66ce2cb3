#!/usr/bin/env bash
# Photographs Tarnwick.exe under a virtual X server: the screenshot driver
# (tools/screenshot/screenshot_driver_win.cpp) writes a small favorites library
# (a dozen favorites in three categories, two old templates and one unreadable
# file) and, for the archive scene, indexes the images in samples/ into the
# archive index beside the library's settings.ini; it starts the program on
# the image inside a Wine virtual desktop, waits until the image is read and
# shows each scene; this script takes a PNG of each: OUT-SCENE.png.
#
# Usage: screenshot.sh [--size WIDTHxHEIGHT] [--seconds N] [--empty-library] OUT[.png] [IMAGE] [SCENE...]
#   scenes   info viewer favorites favorites-narrow dialog archive archive-facets compare (default: all,
#            in this order); viewer is left out for an image without a preview;
#            compare compares IMAGE with samples/webui-exif.webp
#   --size   the client size in pixels (DIP at 96 DPI) to give the window; otherwise
#            its first-run size, 1100 x 840, as its settings live in a fresh folder
#   --seconds  how long to wait for the program, all scenes together (default 60)
#   --empty-library  no favorites and no templates
# TARNWICK_BUILD_DIR selects the Windows build folder (default build/windows).
# The virtual desktop makes Wine draw the window frame itself, which it does
# not do under a bare X server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
driver_options=()
wait_s=60
while (($#)); do
    case $1 in
    --size) driver_options+=(--size "$2"); shift ;;
    --seconds) wait_s=$2; shift ;;
    --empty-library) driver_options+=(--empty-library) ;;
    -*) echo "screenshot: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
    shift
done
(($#)) || { echo "usage: screenshot.sh [--size WxH] [--seconds N] [--empty-library] OUT [IMAGE] [SCENE...]" >&2; exit 2; }
all_scenes=(info viewer favorites favorites-narrow dialog archive archive-facets compare)
is_scene() { [[ " ${all_scenes[*]} " == *" $1 "* ]]; }
out=$(realpath -m "${1%.png}")
shift
image=$root/samples/webui-template-hires.png
if (($#)) && ! is_scene "$1"; then
    image=$1
    shift
fi
[[ -f "$image" ]] || { echo "screenshot: no image $image" >&2; exit 2; }
image=$(realpath "$image")
scenes=("$@")
((${#scenes[@]})) || scenes=("${all_scenes[@]}")
for scene in "${scenes[@]}"; do
    is_scene "$scene" || { echo "screenshot: no scene named $scene (scenes: ${all_scenes[*]})" >&2; exit 2; }
done
build_dir=$(realpath "${TARNWICK_BUILD_DIR:-$root/build/windows}")
for exe in Tarnwick.exe tools/screenshot/screenshot_driver.exe; do
    [[ -f "$build_dir/$exe" ]] || { echo "screenshot: $build_dir/$exe is not built" >&2; exit 1; }
done
source "$root/tools/wine-env.sh"
prepare_wine_prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
    set -euo pipefail
    build_dir=$1 image=$2 work=$3 wait_s=$4 out=$5 samples=$6
    shift 6
    options=() scenes=()
    while [[ $1 != -- ]]; do options+=("$1"); shift; done
    shift
    scenes=("$@")
    # Waits for a file the driver writes; gives up with the driver'"'"'s reason.
    limit=$((SECONDS + wait_s))
    wait_file() {
        until [[ -e "$work/$1" ]]; do
            [[ -e "$work/failed" ]] && { echo "screenshot: $(cat "$work/failed")" >&2; return 1; }
            ((SECONDS < limit)) || { echo "screenshot: timed out waiting for $1" >&2; return 1; }
            sleep 0.1
        done
    }
    if [[ " ${scenes[*]} " == *" archive"* ]]; then
        options+=(--archive "$(winepath -w "$samples")")
    fi
    if [[ " ${scenes[*]} " == *" compare "* ]]; then
        options+=(--compare "$(winepath -w "$samples/webui-exif.webp")")
    fi
    wine explorer /desktop=tarnwick,1300x960 "$build_dir/tools/screenshot/screenshot_driver.exe" \
        "$(winepath -w "$work")" "$wait_s" "$(winepath -w "$build_dir/Tarnwick.exe")" "$(winepath -w "$image")" \
        "${options[@]}" "${scenes[@]}" >/dev/null 2>&1 &
    for scene in "${scenes[@]}"; do
        wait_file "ready-$scene"
        if [[ -f "$work/$scene.txt" ]]; then
            # The virtual desktop sits at the X origin: its coordinates are those of the screen.
            import -window root -crop "$(cat "$work/$scene.txt")" +repage "$out-$scene.png"
            echo "$out-$scene.png" >>"$work/written"
        fi
        touch "$work/done-$scene"
    done
    wait_file finished
    wineserver -w
' _ "$build_dir" "$image" "$work" "$wait_s" "$out" "$root/samples" "${driver_options[@]}" -- "${scenes[@]}"
echo "screenshot: $(tr '\n' ' ' <"$work/written" 2>/dev/null)"
