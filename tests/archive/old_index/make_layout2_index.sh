#!/bin/sh
# Writes layout2.sqlite: the index the archive wrote before its layout was
# versioned (meta "schema" 2, reader rules 2, no application_id), made by that
# program's own tarnwick-info over a copy of samples/ (one image in a
# subfolder). The test that opens it moves its paths to a folder of its own
# holding the same files, so the folder it was made in does not matter.
#
#   tests/archive/old_index/make_layout2_index.sh BUILD/tarnwick-info
set -eu
info=$1
here=$(cd "$(dirname "$0")" && pwd)
samples=$here/../../../samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pics/sub"
cp "$samples"/comfyui.png "$samples"/novelai.png "$samples"/no-text.png "$samples"/webui-exif.jpg "$work/pics/"
cp "$samples"/webui-template-hires.png "$samples"/webui-exif.webp "$work/pics/sub/"
"$info" --index --db "$work/layout2.sqlite" "$work/pics"
# A closed index has no -wal left; the file alone is the whole index.
test ! -e "$work/layout2.sqlite-wal"
cp "$work/layout2.sqlite" "$here/layout2.sqlite"
