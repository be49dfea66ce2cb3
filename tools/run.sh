#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick.exe and starts it under Wine with an
# image: the path given, or the bundled WebUI sample.
# Usage: tools/run.sh [IMAGE] [-- extra Tarnwick arguments]
# Without an X display it runs under a virtual X server and writes a screenshot
# to build/run-screenshot.png once the window is up.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
image=${1:-$root/samples/webui-template-hires.png}
[[ $# -gt 0 ]] && shift
[[ "${1:-}" == "--" ]] && shift

bash tools/setup.sh
mkdir -p build
cmake --preset windows >build/windows-configure.log 2>&1 || { tail -n 40 build/windows-configure.log; exit 1; }
cmake --build --preset windows -j"${TARNWICK_JOBS:-$(nproc)}" --target Tarnwick >build/windows-build.log 2>&1 ||
    { tail -n 40 build/windows-build.log; exit 1; }

build_dir=$root/build/windows
source tools/wine-env.sh
prepare_wine_prefix
win_image=$(winepath -w "$(realpath "$image")" 2>/dev/null)

if [[ -n "${DISPLAY:-}" ]]; then
    exec wine "$build_dir/Tarnwick.exe" "$win_image" "$@"
fi
echo "run: no X display; running under a virtual X server (Ctrl+C ends it)"
# Preparing the prefix may have started Wine's session without a display; it
# must end first, or the program would join that session and find no display.
wineserver -w
exec xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
    wine "$1" "$2" "${@:4}" &
    pid=$!
    sleep 8
    import -window root "$3" && echo "run: screenshot written to $3"
    wait $pid
' _ "$build_dir/Tarnwick.exe" "$win_image" "$root/build/run-screenshot.png" "$@"
