#include "decoder/Metadata.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>

#include <limits>

#include "protocol/DecodeStream.h"

namespace decoder {

void PrepareMetadataReader() {
  Exiv2::exvGettext("");
  Exiv2::XmpParser::initialize();
  // exiv2 warns on standard error about every oddity; the helper's is /dev/null anyway.
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  // HEIF and AVIF are boxes of the ISO base media file format, which exiv2 reads only on request.
  Exiv2::enableBMFF(true);
}

MetadataVerdict ReadMetadata(const uint8_t* data, size_t size, MetadataBlocks& blocks) {
  blocks = MetadataBlocks();
  if (size == 0 || size > size_t(std::numeric_limits<long>::max())) return MetadataVerdict::kRead;
  const auto* bytes = reinterpret_cast<const Exiv2::byte*>(data);
  try {
    if (Exiv2::ImageFactory::getType(bytes, long(size)) == Exiv2::ImageType::none) return MetadataVerdict::kRead;
    // Reads the bytes where they are: nothing is copied and nothing is written back.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes, long(size));
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    if (!exif.empty()) {
      const auto stated = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
      if (stated != exif.end() && stated->count() > 0) blocks.orientation = int(stated->toLong());
      // The picture is handed over upright, so its EXIF must no longer ask to turn it.
      if (stated != exif.end()) exif["Exif.Image.Orientation"] = uint16_t(1);
      const auto extra = exif.findKey(Exiv2::ExifKey("Exif.Image.ExtraSamples"));
      blocks.unassociatedAlpha = extra != exif.end() && extra->count() > 0 && extra->toLong(0) == 2;
      Exiv2::Blob encoded;
      Exiv2::ExifParser::encode(encoded, Exiv2::littleEndian, exif);
      blocks.exif.assign(encoded.begin(), encoded.end());
    }
    if (!image->iptcData().empty()) {
      const Exiv2::DataBuf iptc = Exiv2::IptcParser::encode(image->iptcData());
      blocks.iptc.assign(iptc.pData_, iptc.pData_ + iptc.size_);
    }
    // A packet exiv2 could not parse is dropped like undecodable EXIF.
    if (!image->xmpData().empty()) blocks.xmp = image->xmpPacket();
    // A profile lcms2 cannot read describes nothing; it is dropped, as exiv2 drops EXIF it
    // cannot decode.
    if (image->iccProfileDefined()) {
      const Exiv2::DataBuf* icc = image->iccProfile();
      if (cmsHPROFILE profile = cmsOpenProfileFromMem(icc->pData_, cmsUInt32Number(icc->size_))) {
        cmsCloseProfile(profile);
        blocks.icc.assign(icc->pData_, icc->pData_ + icc->size_);
      }
    }
  } catch (...) {
    blocks = MetadataBlocks();
    blocks.leftOut = true;
    return MetadataVerdict::kDamaged;
  }
  // More than the program takes would cost the picture; the blocks are left out instead.
  if (uint64_t(blocks.exif.size()) + blocks.iptc.size() + blocks.xmp.size() + blocks.icc.size() >
      decoder::kMaxMetadataBytes) {
    blocks = MetadataBlocks();
    blocks.leftOut = true;
    return MetadataVerdict::kDamaged;
  }
  return MetadataVerdict::kRead;
}

}  // namespace decoder
