#!/usr/bin/env bash
# Runs a Windows test program under Wine with a limit on the size of the files
# it may write (ulimit -f), so that a write request stops part-way, as on a
# full disk. SIGXFSZ is ignored, so the write fails instead of ending the
# process. The Wine server is started first, outside the limit: it writes the
# prefix's registry files. The limit reaches the program as
# TARNWICK_FILE_SIZE_LIMIT (bytes).
# Usage: run_with_file_size_limit.sh WINDOWS_BUILD_DIR LIMIT_KIB EXE [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$1
limit_kib=$2
exe=$3
shift 3
source "$here/../../tools/wine-env.sh"
prepare_wine_prefix
# Stays for a few seconds after its last client; reuses a running server.
wineserver -p5 2>/dev/null || true
export TARNWICK_FILE_SIZE_LIMIT=$((limit_kib * 1024))
trap '' XFSZ
ulimit -f "$limit_kib"
exec wine "$exe" "$@"
