#!/usr/bin/env bash
# Writes OUT.png: the archive window over the main window under a virtual X
# server, as the window test that opens it with Ctrl+F leaves it (five small
# images indexed, the empty query listing them all).
# Usage: screenshot-archive.sh OUT.png. TARNWICK_BUILD_DIR selects the Windows
# build folder (default build/windows).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "$1")
build_dir=$(realpath "${TARNWICK_BUILD_DIR:-$root/build/windows}")
test_exe=$build_dir/tests/app/app_test.exe
[[ -f $test_exe ]] || { echo "screenshot-archive: $test_exe is not built" >&2; exit 1; }
source "$root/tools/wine-env.sh"
prepare_wine_prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
    set -euo pipefail
    test_exe=$1 work=$2 out=$3
    TARNWICK_ARCHIVE_SCREENSHOT_READY=$work/ready wine "$test_exe" --gtest_filter="ArchiveWindowTest.CtrlF*" >"$work/test.log" 2>&1 &
    for _ in $(seq 600); do [[ -e $work/ready ]] && break; sleep 0.1; done
    [[ -e $work/ready ]] || { cat "$work/test.log" >&2; echo "screenshot-archive: the window did not come up" >&2; exit 1; }
    sleep 1
    import -window root "$out"
    wait
' _ "$test_exe" "$work" "$out"
echo "screenshot-archive: wrote $out"
