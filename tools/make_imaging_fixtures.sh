#!/usr/bin/env bash
# Writes the small image files of tests/imaging/fixtures with Debian's webp tools
# and ImageMagick. Large and malformed images are built by the tests themselves.
#
#   still_opaque.webp   48x32 lossy, left half red, right half blue, no alpha
#   photo.jpg           the same picture as a JPEG
#   still_alpha.webp    4x2 lossless RGBA (the pixels below), colour kept under alpha 0
#   still_alpha_lossy.webp  the same pixels, lossy colour with lossless alpha (VP8X + ALPH)
#   transparent.png     the same pixels as an 8-bit RGBA PNG
#   anim10.webp         16x8, 10 frames of 100 ms, frame k solid rgb(25k, 255-25k, 128)
#   first_frame.gif     8x8, 2 frames: red, then blue
#
# RGBA pixels, row by row:
#   (255,0,0,255) (255,0,0,128) (0,0,255,0)     (255,255,255,64)
#   (0,255,0,255) (10,20,30,200) (200,100,50,1) (0,0,0,0)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out="$here/../tests/imaging/fixtures"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 24x32 xc:'rgb(255,0,0)' -size 24x32 xc:'rgb(0,0,255)' +append -strip "PNG24:$work/halves.png"
cwebp -quiet -q 90 "$work/halves.png" -o "$out/still_opaque.webp"
convert "$work/halves.png" -quality 95 -strip "$out/photo.jpg"

printf '\xff\x00\x00\xff\xff\x00\x00\x80\x00\x00\xff\x00\xff\xff\xff\x40' >"$work/pixels.rgba"
printf '\x00\xff\x00\xff\x0a\x14\x1e\xc8\xc8\x64\x32\x01\x00\x00\x00\x00' >>"$work/pixels.rgba"
convert -size 4x2 -depth 8 "rgba:$work/pixels.rgba" -strip "PNG32:$out/transparent.png"
cwebp -quiet -lossless -exact "$out/transparent.png" -o "$out/still_alpha.webp"
cwebp -quiet -q 90 -alpha_q 100 -exact "$out/transparent.png" -o "$out/still_alpha_lossy.webp"

frames=()
for k in 0 1 2 3 4 5 6 7 8 9; do
    convert -size 16x8 xc:"rgb($((25 * k)),$((255 - 25 * k)),128)" -strip "PNG24:$work/frame$k.png"
    frames+=("$work/frame$k.png")
done
img2webp -lossless -d 100 "${frames[@]}" -o "$out/anim10.webp" >/dev/null

convert -delay 10 -size 8x8 xc:red xc:blue -strip "$out/first_frame.gif"
