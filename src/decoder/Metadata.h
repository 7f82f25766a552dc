#pragma once
// Reading a file's EXIF, IPTC, XMP and ICC blocks with exiv2, inside the confined helper: the
// parser meets the same damaged files as the image readers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace decoder {

struct MetadataBlocks {
  std::vector<uint8_t> exif;  // the encodings of image::CImageMetadata (ImageMetadata.h)
  std::vector<uint8_t> iptc;
  std::string xmp;
  std::vector<uint8_t> icc;
  int orientation = 1;        // EXIF Orientation as the file stated it; the EXIF block says 1
  bool leftOut = false;       // the file's metadata was damaged (or beyond kMaxMetadataBytes) and is not here
  // A TIFF's extra sample is opacity that its colours are not multiplied by (ExtraSamples 2).
  bool unassociatedAlpha = false;
};

enum class MetadataVerdict { kRead, kDamaged };

// Sets exiv2 up while the helper may still open files: its message catalogue looks for the
// program's own path on first use, which the confined helper could not read.
void PrepareMetadataReader();

// Reads the blocks of the file held in data. A format exiv2 does not know gives empty blocks;
// kDamaged, with empty blocks and leftOut set, when exiv2 fails on a format it knows or the
// blocks together exceed kMaxMetadataBytes. The picture is read all the same.
MetadataVerdict ReadMetadata(const uint8_t* data, size_t size, MetadataBlocks& blocks);

}  // namespace decoder
