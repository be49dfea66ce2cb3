#!/usr/bin/env bash
# Runs ctest for the Windows build with one persistent wineserver for the whole
# run (a Wine start per test would otherwise pay the server start-up each time).
# Usage: wine-ctest.sh BUILD_DIR [ctest arguments...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$1
shift
export build_dir
source "$here/wine-env.sh"
prepare_wine_prefix || exit 1
wineserver -p
# Start Wine's own services now, detached from ctest's pipes: a service started
# lazily by the first test would inherit its stdout and ctest would wait on it.
wine cmd /c exit </dev/null >/dev/null 2>&1
ctest "$@"
status=$?
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
exit $status
