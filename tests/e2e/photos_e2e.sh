#!/usr/bin/env bash
# End to end with photos as phones, print shops and browsers make them: for each, the installed
# program under Xvfb opens the file given on its command line, a right-drag deforms it, the F
# button finalizes it and Ctrl+S saves it through the Save dialog. Then the saved file must be
# upright with Orientation 1, keep the camera's Make and Model, its colour profile and its
# transparency where the format holds them, show the expected colours in the corners the
# lattice does not reach, and differ from the original where the drag pulled.
#   a phone photo: JPEG stored sideways with EXIF Orientation 6, Make, Model and an ICC profile
#   a print file: CMYK JPEG                  a transparent PNG, saved as PNG
#   a WebP with transparency, saved as WebP  a HEIC photo, saved as JPEG
# Usage: photos_e2e.sh <build dir> <fixture writer>; with MESHMORPH_E2E_KEEP=<folder> the
# screenshots before each drag and the saved files are kept there.
# Exit 77 (skipped) only when the X server or a tool it needs is missing.
set -uo pipefail

build=${1:?usage: photos_e2e.sh <build dir> <fixture writer>}
fixture_writer=${2:?usage: photos_e2e.sh <build dir> <fixture writer>}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
. "$(cd "$(dirname "$0")" && pwd)/e2e_common.sh"
for tool in cwebp heif-enc exiv2; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
start_x
install_program "$build"

# The upright picture, 120 by 160 like a phone's portrait photo: a grid that shows any bend over
# the middle, and a block of its own colour in each corner, outside the lattice (which lies over
# the middle three fifths).
width=120 height=160
cw=$((width / 5)) ch=$((height / 5))
grid=""
for x in $(seq 0 6 $width); do grid="$grid line $x,0 $x,$height"; done
for y in $(seq 0 6 $height); do grid="$grid line 0,$y $width,$y"; done
upright="$work/upright.png"
convert -size ${width}x${height} xc:'#8c8c8c' +antialias -fill none -stroke '#202060' -draw "$grid" -stroke none \
  -fill '#e01010' -draw "rectangle 0,0 $((cw - 1)),$((ch - 1))" \
  -fill '#10c020' -draw "rectangle $((width - cw)),0 $((width - 1)),$((ch - 1))" \
  -fill '#1020e0' -draw "rectangle 0,$((height - ch)) $((cw - 1)),$((height - 1))" \
  -fill '#f0e020' -draw "rectangle $((width - cw)),$((height - ch)) $((width - 1)),$((height - 1))" \
  -type TrueColor "PNG24:$upright" || fail "could not make the picture"
# The same with transparency: the top left corner clear, the top right half clear, the rest
# mostly opaque, so the checkerboard shows through.
clear="$work/clear.png"
convert "$upright" \( -size ${width}x${height} xc:'gray(78%)' \
  -fill black -draw "rectangle 0,0 $((cw - 1)),$((ch - 1))" \
  -fill 'gray(50%)' -draw "rectangle $((width - cw)),0 $((width - 1)),$((ch - 1))" \) \
  -alpha off -compose CopyOpacity -composite "PNG32:$clear" || fail "could not make the transparent picture"
tag() {  # file → sets the camera's Make and Model in it
  exiv2 -M"set Exif.Image.Make Acme" -M"set Exif.Image.Model Meshcam 1" "$1" || fail "exiv2 could not tag $1"
}

# The phone photo is stored as the sensor saw it, turned a quarter anticlockwise, with the
# Orientation 6 that asks for the quarter turn clockwise; it carries an sRGB profile.
phone="$work/phone.jpg"
convert "$upright" -rotate -90 -quality 92 "$phone" || fail "could not make the phone photo"
"$fixture_writer" srgb-profile "$work/phone.icc" || fail "could not write the colour profile"
exiv2 -iC "$phone" || fail "exiv2 could not embed the colour profile"
tag "$phone"
exiv2 -M"set Exif.Image.Orientation Short 6" "$phone" || fail "exiv2 could not set the orientation"
# The print file in CMYK; ImageMagick's own conversion back to RGB is the reference colour.
print="$work/print.jpg"
convert "$upright" -colorspace CMYK -quality 95 "$print" || fail "could not make the CMYK file"
[ "$(identify -format '%[colorspace]' "$print")" = CMYK ] || fail "the print file is not CMYK"
convert "$print" -colorspace sRGB "PNG24:$work/print-reference.png" || fail "could not convert the CMYK file back"
cp "$clear" "$work/transparent.png"
tag "$work/transparent.png"
cwebp -quiet -q 90 -exact "$clear" -o "$work/browser.webp" || fail "cwebp could not make the WebP"
tag "$work/browser.webp"
heif-enc -q 90 "$upright" -o "$work/phone.heic" >/dev/null || fail "heif-enc could not make the HEIC"

# Mean red, green, blue and opacity (0 to 255) of the 6 by 6 patch at x, y.
patch() {  # image, x, y
  convert "$1" -alpha set -crop "6x6+$2+$3" +repage \( +clone -alpha extract \) -alpha off \
    -format '%[fx:int(255*mean.r+0.5)] %[fx:int(255*mean.g+0.5)] %[fx:int(255*mean.b+0.5)] ' info: |
    awk '{print $1, $2, $3, $4}'
}

# Opens $input, drags, finalizes, saves as $saved and quits; screenshot before the drag kept.
edit() {  # name input saved
  local name=$1 input=$2 saved=$3
  start_main "Meshmorph 1.0 by ORVIK\$" "$input"
  dismiss_note || fail "$name: no help message after loading; program said: $(cat "$work/program.log")"
  xdotool mousemove 0 0
  sleep 0.3
  shoot "$main" "$work/$name-before.png"
  drag_middle "$main"
  shoot "$main" "$work/$name-after.png"
  press_finalize "$main" "$work/$name-before.png" "$work/$name-after.png" || fail "$name: $finalize_problem"
  save_as "$main" "$saved" || fail "$name: nothing was saved to $saved"
  xdotool windowfocus --sync "$main"
  xdotool key ctrl+q
  wait_exit
  [ -n "${MESHMORPH_E2E_KEEP:-}" ] && cp "$work/$name-before.png" "$saved" "$MESHMORPH_E2E_KEEP"/
}

# The saved file against the picture it should show: upright size, the four corners within
# tolerance (opacity too; colours only where something shows), and the drag's change inside.
check_picture() {  # name saved reference tolerance
  local name=$1 saved=$2 reference=$3 tolerance=$4 at got want
  local size
  size=$(identify -format '%wx%h' "$saved")
  [ "$size" = "${width}x${height}" ] || fail "$name: saved $size, the upright picture is ${width}x${height}"
  for at in "2 2" "$((width - 8)) 2" "2 $((height - 8))" "$((width - 8)) $((height - 8))"; do
    got=$(patch "$saved" $at)
    want=$(patch "$reference" $at)
    echo "$got $want" | awk -v t="$tolerance" '{
        d = $4 - $8; if (d < 0) d = -d; if (d > t) exit 1
        if ($8 < 8) exit 0
        for (c = 1; c <= 3; ++c) { d = $c - $(c + 4); if (d < 0) d = -d; if (d > t) exit 1 }
      }' || fail "$name: the corner at $at is $got (red green blue opacity), expected $want within $tolerance"
  done
  local changed
  changed=$(convert "$reference" "$saved" -alpha off -compose difference -composite \
    -crop "$((width * 3 / 5))x$((height * 3 / 5))+$cw+$ch" +repage -colorspace gray -threshold 25% \
    -format '%[fx:int(mean*w*h+0.5)]' info:)
  [ "$changed" -ge 300 ] || fail "$name: only $changed pixels where the drag pulled differ from the original"
  echo "$name: $size, corners within $tolerance, $changed pixels changed by the drag"
}

exif() {  # file key → its value
  exiv2 -g "$2" -Pv "$1" 2>/dev/null
}
check_camera() {  # name saved
  [ "$(exif "$2" Exif.Image.Make)" = Acme ] || fail "$1: the camera's Make was lost: $(exiv2 -pa "$2" 2>&1)"
  [ "$(exif "$2" Exif.Image.Model)" = "Meshcam 1" ] || fail "$1: the camera's Model was lost"
  local orientation
  orientation=$(exif "$2" Exif.Image.Orientation)
  [ -z "$orientation" ] || [ "$orientation" = 1 ] || fail "$1: saved with Orientation $orientation"
}
has_alpha() {  # file → true when it has an alpha channel
  [ "$(identify -format '%A' "$1")" != False ] && [ "$(identify -format '%A' "$1")" != Undefined ]
}

edit phone "$phone" "$work/phone-saved.jpg"
check_picture phone "$work/phone-saved.jpg" "$upright" 12
check_camera phone "$work/phone-saved.jpg"
[ "$(exif "$work/phone-saved.jpg" Exif.Image.Orientation)" = 1 ] || fail "phone: the saved Orientation is not 1"
exiv2 -pC "$work/phone-saved.jpg" 2>/dev/null | cmp -s - "$work/phone.icc" || fail "phone: the colour profile was not kept"

edit print "$print" "$work/print-saved.png"
check_picture print "$work/print-saved.png" "$work/print-reference.png" 4

edit transparent "$work/transparent.png" "$work/transparent-saved.png"
has_alpha "$work/transparent-saved.png" || fail "transparent: the saved PNG has no alpha channel"
check_picture transparent "$work/transparent-saved.png" "$clear" 0
check_camera transparent "$work/transparent-saved.png"

edit browser "$work/browser.webp" "$work/browser-saved.webp"
[ "$(identify -format '%m' "$work/browser-saved.webp")" = WEBP ] || fail "browser: not saved as WebP"
has_alpha "$work/browser-saved.webp" || fail "browser: the saved WebP has no alpha channel"
check_picture browser "$work/browser-saved.webp" "$clear" 16
check_camera browser "$work/browser-saved.webp"

edit heic "$work/phone.heic" "$work/heic-saved.jpg"
check_picture heic "$work/heic-saved.jpg" "$upright" 16

echo "PASSED: phone photo, CMYK print file, transparent PNG, WebP and HEIC opened, deformed, finalized and saved"
