#pragma once
// Writing a picture's metadata (EXIF, IPTC, XMP and the ICC profile) into a file being saved, so
// that camera data and colour profile survive a save: exiv2 parses and updates the blocks and
// writes them into JPEG and PNG files; WebP files get them as chunks through libwebp's muxer.

#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageMetadata.h"

namespace image {

// The metadata a save writes for an upright picture of width by height pixels: Orientation 1
// and that pixel size in EXIF and XMP alike, without the EXIF thumbnail and XMP thumbnails,
// which show the picture as it was; IPTC and the ICC profile as they are. False, with problem
// set, when exiv2 cannot parse a block.
bool MetadataForSave(const CImageMetadata& metadata, int32_t width, int32_t height, CImageMetadata& prepared,
                     std::string& problem);

// Writes metadata prepared by MetadataForSave into the JPEG or PNG file at path. False, with
// problem set, when exiv2 cannot read the file or write into it; the file may then be
// incomplete.
bool WriteMetadata(const std::string& path, const CImageMetadata& prepared, std::string& problem);

// Puts metadata prepared by MetadataForSave into a WebP file held in memory, as its EXIF, XMP
// and ICCP chunks (WebP has no place for IPTC). False, with problem set, when the muxer fails.
bool AddWebpMetadata(std::vector<uint8_t>& webp, const CImageMetadata& prepared, std::string& problem);

}  // namespace image
