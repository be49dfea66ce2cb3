#!/usr/bin/env bash
# Removes what prepare_link_fixture.sh made, the immutable folder included.
# Usage: remove_link_fixture.sh WINDOWS_BUILD_DIR TRASH_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$1
trash=$2
source "$here/../../tools/wine-env.sh"
for dir in "$WINEPREFIX/drive_c/tarnwick-favorites-links" "$trash"; do
    if [[ -e "$dir" ]]; then
        chattr -R -i "$dir" 2>/dev/null || true
        rm -rf "$dir"
    fi
done
