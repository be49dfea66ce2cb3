#!/bin/sh
# Writes values1.sqlite: an index of layout 3 whose values (meta "values" 1)
# are kept one row per image and value, with an index of those rows by image,
# made by that program's own tarnwick-info over a copy of samples/ laid out as
# make_layout2_index.sh lays it out. The test that opens it moves its paths to
# a folder of its own, so the folder it was made in does not matter.
#
#   tests/archive/old_index/make_values1_index.sh BUILD/tarnwick-info
set -eu
info=$1
here=$(cd "$(dirname "$0")" && pwd)
samples=$here/../../../samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pics/sub"
cp "$samples"/comfyui.png "$samples"/novelai.png "$samples"/no-text.png "$samples"/webui-exif.jpg "$work/pics/"
cp "$samples"/webui-template-hires.png "$samples"/webui-exif.webp "$work/pics/sub/"
"$info" --index --db "$work/values1.sqlite" "$work/pics"
# A closed index has no -wal left; the file alone is the whole index.
test ! -e "$work/values1.sqlite-wal"
cp "$work/values1.sqlite" "$here/values1.sqlite"
