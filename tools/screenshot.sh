#!/usr/bin/env bash
# Starts Tarnwick.exe in a Wine virtual desktop under a virtual X server with an
# image, waits until the image is read, and writes PNGs of the main window on
# both tabs and of the viewer: OUT.png (image information), OUT-viewer.png
# (when the image has a preview) and OUT-favorites.png.
# Usage: screenshot.sh OUT.png [IMAGE] [SECONDS] [WIDTHxHEIGHT]
# WIDTHxHEIGHT is the client size in pixels (DIP at 96 DPI) to give the window.
# The virtual desktop makes Wine draw the window frame itself, which it does
# not do under a bare X server. The window opens at its first-run size (1100 x
# 840 DIP at 96 DPI) because its folders and settings live in a fresh
# temporary folder. TARNWICK_BUILD_DIR selects the Windows build folder
# (default build/windows).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "$1")
image=$(realpath "${2:-$root/samples/webui-template-hires.png}")
wait_s=${3:-30}
size=${4:-}
build_dir=$(realpath "${TARNWICK_BUILD_DIR:-$root/build/windows}")
for exe in Tarnwick.exe tests/app/screenshot_driver.exe; do
    [[ -f "$build_dir/$exe" ]] || { echo "screenshot: $build_dir/$exe is not built" >&2; exit 1; }
done
source "$root/tools/wine-env.sh"
prepare_wine_prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
favorites_out="${out%.png}-favorites.png"
viewer_out="${out%.png}-viewer.png"

xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
    set -euo pipefail
    build_dir=$1 image=$2 work=$3 wait_s=$4 out=$5 favorites_out=$6 viewer_out=$7 size=$8
    desktop=tarnwick,1300x960
    # Waits for a file the driver writes; gives up with the driver'"'"'s reason.
    wait_file() {
        local limit=$((SECONDS + wait_s))
        until [[ -e "$work/$1" ]]; do
            [[ -e "$work/failed" ]] && { echo "screenshot: $(cat "$work/failed")" >&2; return 1; }
            ((SECONDS < limit)) || { echo "screenshot: timed out waiting for $1" >&2; return 1; }
            sleep 0.1
        done
    }
    # Whichever explorer creates the desktop runs until the desktop closes; the
    # other only starts its program inside and returns. Both run in the
    # background, and the files the driver writes tell the steps apart.
    wine explorer /desktop=$desktop "$build_dir/Tarnwick.exe" \
        --favorites-dir "$(winepath -w "$work/fav")" --templates-dir "$(winepath -w "$work/templates")" \
        "$(winepath -w "$image")" >/dev/null 2>&1 &
    wine explorer /desktop=$desktop "$build_dir/tests/app/screenshot_driver.exe" "$(winepath -w "$work")" "$wait_s" $size \
        >/dev/null 2>&1 &
    wait_file ready-0
    crop=$(cat "$work/rect.txt")
    # The virtual desktop sits at the X origin: its coordinates are those of the screen.
    import -window root -crop "$crop" +repage "$out"
    touch "$work/done-0"
    wait_file ready-v
    if [[ -f "$work/rect-v.txt" ]]; then
        import -window root -crop "$(cat "$work/rect-v.txt")" +repage "$viewer_out"
    fi
    touch "$work/done-v"
    wait_file ready-1
    import -window root -crop "$crop" +repage "$favorites_out"
    touch "$work/done-1"
    wait_file finished
    wineserver -w
' _ "$build_dir" "$image" "$work" "$wait_s" "$out" "$favorites_out" "$viewer_out" "$size"
echo "screenshot: $out $favorites_out$([[ -f "$viewer_out" ]] && echo " $viewer_out")"
