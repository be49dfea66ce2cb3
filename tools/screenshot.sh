#!/usr/bin/env bash
# Starts Tarnwick.exe under a virtual X server with an image, waits, and writes a
# PNG of the screen. Usage: screenshot.sh OUT.png [IMAGE] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "$1")
image=${2:-$root/samples/webui-template-hires.png}
wait_s=${3:-6}
build_dir=$root/build/windows
source "$root/tools/wine-env.sh"
prepare_wine_prefix
xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
    wine "$1" "$2" >/dev/null 2>&1 &
    sleep "$3"
    import -window root "$4"
    wineserver -k
' _ "$build_dir/Tarnwick.exe" "$(winepath -w "$image" 2>/dev/null || echo "$image")" "$wait_s" "$out"
echo "screenshot: $out"
