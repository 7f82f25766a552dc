#!/usr/bin/env bash
# Loads thousands of damaged image files through the decode helper and prints what became of
# them per format, the slowest ones and any process left behind. Slow; not part of the tests.
# Usage: scripts/fuzz-decode.sh [COUNT] [BUILD-DIR]   (defaults: 5500 build/release)
set -euo pipefail
count=${1:-5500}
build=${2:-build/release}
cmake --build "$build" --target decode_fuzz meshmorph-decode
seeds=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
# One sound file of each format the program reads, in the layouts DevIL handles differently.
convert -size 96x64 gradient:red-blue "$seeds/rgb.png"
convert -size 96x64 gradient:red-blue -type Palette "$seeds/palette.png"
convert -size 96x64 gradient: -depth 16 "$seeds/deep.png"
convert -size 96x64 gradient:red-blue -quality 90 "$seeds/photo.jpg"
convert -size 96x64 gradient:red-blue -interlace Plane "$seeds/progressive.jpg"
convert -size 96x64 gradient:red-blue "$seeds/picture.gif"
convert -size 96x64 gradient:red-blue BMP3:"$seeds/picture.bmp"
convert -size 96x64 gradient:red-blue -type Palette BMP3:"$seeds/palette.bmp"
convert -size 64x64 gradient:red-blue "$seeds/icon.ico"
convert -size 96x64 gradient:red-blue -compress lzw "$seeds/picture.tif"
convert -size 96x64 gradient:red-blue "$seeds/picture.tga"
convert -size 96x64 gradient:red-blue "$seeds/picture.ppm"
convert -size 96x64 gradient: "$seeds/picture.pgm"
convert -size 96x64 gradient:red-blue "$seeds/picture.pcx"
convert -size 96x64 gradient:red-blue "$seeds/picture.psd"
# The formats the helper reads with other libraries than DevIL, and metadata for exiv2.
convert -size 96x64 gradient:red-blue -colorspace CMYK "$seeds/print.jpg"
convert -size 96x64 gradient:red-blue "$seeds/tagged.jpg"
exiv2 -M"set Exif.Image.Orientation Short 6" -M"set Exif.Image.Make Acme" -M"set Xmp.dc.title Dawn" \
  -M"set Iptc.Application2.Caption Harbour" "$seeds/tagged.jpg"
convert -size 96x64 gradient:red-blue -alpha set -channel A -evaluate set 50% "$seeds/clear.png"
convert -size 96x64 gradient:red-blue PNG24:"$seeds/source.png"
cwebp -quiet "$seeds/source.png" -o "$seeds/picture.webp"
cwebp -quiet -lossless "$seeds/clear.png" -o "$seeds/clear.webp"
img2webp -lossy "$seeds/source.png" -lossless "$seeds/clear.png" -o "$seeds/animated.webp" >/dev/null
heif-enc -q 80 "$seeds/source.png" -o "$seeds/picture.heic" >/dev/null
heif-enc -A -q 80 "$seeds/source.png" -o "$seeds/picture.avif" >/dev/null
rm "$seeds/source.png"
"$build/bin/decode_fuzz" "$seeds" "$count" "$out"
echo "files that crashed or hung the helper are kept in $out"
