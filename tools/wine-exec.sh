#!/usr/bin/env bash
# CTest's cross-compiling emulator: runs one Windows executable under Wine in the
# build folder's private prefix and returns its exit code.
set -euo pipefail
exe=$1
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ -z "${build_dir:-}" ]]; then
    # The build folder is the nearest ancestor of the executable with a CMakeCache.txt.
    d=$(cd "$(dirname "$exe")" && pwd)
    while [[ "$d" != / && ! -f "$d/CMakeCache.txt" ]]; do d=$(dirname "$d"); done
    build_dir=$d
fi
source "$here/wine-env.sh"
prepare_wine_prefix
exec wine "$exe" "$@"
