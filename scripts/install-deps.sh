#!/usr/bin/env bash
# Installs every Debian package Meshmorph needs to build, run and test.
# Quick when everything is present: apt is only touched for missing packages.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  libdevil-dev
  # The decode helper's confinement; zlib for the damaged-file run's PNG checksums.
  libseccomp-dev zlib1g-dev
  # The decode helper's readers beside DevIL: WebP, HEIF/AVIF (Debian's libheif1 has its HEVC
  # and AV1 decoders and encoders built in: libde265, dav1d, x265, aom), CMYK JPEG colours, metadata.
  libwebp-dev libheif-dev liblcms2-dev libexiv2-dev libjpeg-dev
  # Seed files for the damaged-file run (scripts/fuzz-decode.sh) and the photos the tests make
  # (tests/e2e/photos_e2e.sh, the animation test): cwebp, img2webp, heif-enc, exiv2.
  webp libheif-examples exiv2
  # PNG saves, through libpng's writer with a fast compression choice; JPEG saves through
  # libjpeg-turbo (libjpeg-dev above); TIFF saves through libtiff.
  libpng-dev libtiff-dev
  # Animated GIF out through giflib (its own median-cut palettes); the tests read them back with it.
  libgif-dev
  # Deformations written as source maps for compositors (meshmorph --export-map).
  libopenexr-dev
  # GoogleTest's CMake package names gmock's library as well, so both are needed to configure.
  libgtest-dev libgmock-dev libbenchmark-dev
  # Deformation files (.mmwarp) are JSON.
  nlohmann-json3-dev
  xvfb xdotool imagemagick
  # exrheader, which reads back the source maps in the tests.
  openexr
  desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
