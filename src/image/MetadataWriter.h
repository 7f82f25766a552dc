#pragma once
// Writing a picture's metadata (EXIF, IPTC, XMP and the ICC profile) into a file being saved, so
// that camera data and colour profile survive a save: exiv2 parses and updates the blocks and
// writes them into JPEG, PNG and TIFF files; WebP files get them as chunks through libwebp's muxer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageMetadata.h"

namespace image {

// The file formats a save writes metadata into.
enum class MetadataContainer { kJpeg, kPng, kTiff, kWebp };

// The largest colour profile a JPEG file carries: it is split over APP2 segments of 65,496
// profile bytes each (as exiv2 writes them), numbered by one byte, so 255 segments at most, and
// exiv2 takes only a profile that leaves the last of them a byte short.
inline constexpr size_t kLargestJpegProfile = size_t(255) * (65536 - 40) - 1;

// The metadata a save writes for an upright picture of width by height pixels: Orientation 1
// and that pixel size in EXIF and XMP alike, without the EXIF thumbnail and XMP thumbnails,
// which show the picture as it was; IPTC and the ICC profile as they are. A save never fails for
// metadata it can leave out: a block exiv2 cannot parse is left out, and so is a profile too
// large for the container; leftOut then gets the note that says so (ImageMetadata.h), joined
// by "; " to what it held.
CImageMetadata MetadataForSave(const CImageMetadata& metadata, int32_t width, int32_t height,
                               MetadataContainer container, std::string& leftOut);

// Writes metadata prepared by MetadataForSave into the JPEG, PNG or TIFF file at path. False, with
// problem set, when exiv2 cannot read the file or write into it; the file may then be
// incomplete.
bool WriteMetadata(const std::string& path, const CImageMetadata& prepared, std::string& problem);

// Puts metadata prepared by MetadataForSave into a WebP file held in memory, as its EXIF, XMP
// and ICCP chunks (WebP has no place for IPTC). False, with problem set, when the muxer fails.
bool AddWebpMetadata(std::vector<uint8_t>& webp, const CImageMetadata& prepared, std::string& problem);

}  // namespace image
