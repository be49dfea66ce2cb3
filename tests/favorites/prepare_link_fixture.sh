#!/usr/bin/env bash
# Prepares, on the Linux side, the folders the Windows favorites tests cannot
# make themselves: Wine shows a Unix symbolic link to a folder as a reparse
# point, but its own CreateSymbolicLinkW makes no usable link; and a folder
# that refuses new files needs the immutable attribute, since the tests run as
# root and Unix permissions do not stop root.
# The folders live on Wine's drive C: (inside the build folder's private
# prefix), not on Z:, because Wine reports Z:\ -- the Unix root, a mount
# point -- as a reparse point, and a favorites folder below any reparse point
# is refused by design.
# Usage: prepare_link_fixture.sh WINDOWS_BUILD_DIR TRASH_DIR
#   makes C:\tarnwick-favorites-links in the prefix, and an empty TRASH_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$1
trash=$2
source "$here/../../tools/wine-env.sh"
prepare_wine_prefix
dir="$WINEPREFIX/drive_c/tarnwick-favorites-links"
if [[ -e "$dir" ]]; then
    chattr -R -i "$dir" 2>/dev/null || true
    rm -rf "$dir"
fi
mkdir -p "$dir"
cd "$dir"

favorite() {
    mkdir -p "$(dirname "$1")"
    printf '{"version":1,"kind":"prompt","prompt":"%s","negative":"","origin":{"type":"manual","label":"手入力","image":""},"created":"2024-05-01T03:04:05Z","updated":"2024-05-01T03:04:05Z"}\n' "$2" >"$1"
}

# The favorites folder itself is a link.
favorite linked-root/real/memo.json root
ln -s real linked-root/root

# A folder above the favorites folder is a link: parent\fav.
favorite linked-ancestor/realparent/fav/memo.json ancestor
ln -s realparent linked-ancestor/parent

# A category folder inside a real favorites folder is a link to a folder outside it.
favorite linked-category/root/top.json top
favorite linked-category/outside/memo.json outside
ln -s ../outside linked-category/root/people

# Links in place of favorite files: to a file, and to a folder named like one.
favorite linked-file/outside/memo.json outside
mkdir -p linked-file/outside/dir
favorite linked-file/root/plain.json plain
ln -s ../outside/memo.json linked-file/root/memo.json
ln -s ../outside/dir linked-file/root/dirlink.json

# Links whose attributes cannot be read at all: each points at itself, so
# Wine's query fails with a loop instead of answering "not found".
mkdir -p looped/root
favorite looped/root/top.json top
ln -s people looped/root/people
ln -s loop.json looped/root/loop.json
ln -s root-loop looped/root-loop

# Two favorites whose names differ only in case: a case-sensitive folder, which
# Wine cannot make (it finds the existing name whatever the case).
favorite case-pair/root/Memo.json upper
favorite case-pair/root/memo.json lower

# A favorites folder in which nothing can be created.
favorite readonly/root/memo.json readonly
if ! chattr +i readonly/root 2>/dev/null; then
    touch readonly/unsupported
fi

# Wine moves recycled files to $XDG_DATA_HOME/Trash; the tests point it here.
rm -rf "$trash"
mkdir -p "$trash"
