#pragma once
// The metadata a picture brings from its file, read by the decode helper with exiv2 and kept
// with the picture so that a save can write it back. Every block may be empty: a file without
// it, or one whose block could not be parsed (a damaged block is dropped, never fatal).

#include <cstdint>
#include <string>
#include <vector>

namespace image {

struct CImageMetadata {
  // EXIF as a TIFF structure, the bytes exiv2's ExifParser::encode writes (they begin with
  // "II*\0" or "MM\0*"), without the "Exif\0\0" prefix a JPEG APP1 segment puts in front; read
  // back with ExifParser::decode. The picture arrives upright, so Orientation is already 1.
  std::vector<uint8_t> exif;
  // IPTC IIM data sets (0x1C marker, record, data set, length, value), the bytes exiv2's
  // IptcParser::encode writes and IptcParser::decode reads; without the Photoshop resource
  // block around them.
  std::vector<uint8_t> iptc;
  // The XMP packet as UTF-8 text, as exiv2's XmpParser::encode writes it.
  std::string xmp;
  // The ICC profile that describes the picture's colours, the bytes of the profile itself.
  // Empty when the colours were converted to sRGB on load (CMYK and YCCK files): the file's
  // profile no longer describes them then.
  std::vector<uint8_t> icc;

  bool Empty() const { return exif.empty() && iptc.empty() && xmp.empty() && icc.empty(); }
};

// What the note after a load or a save says when metadata was left out so that the picture
// could be read or written all the same.
inline constexpr const char* kMetadataDamagedNote = "its camera data was damaged and left out";
inline constexpr const char* kProfileTooLargeNote = "its colour profile was too large for a JPEG file and was left out";
inline constexpr const char* kMetadataUnwritableNote = "its camera data could not be written and was left out";

}  // namespace image
