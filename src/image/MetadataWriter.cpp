/*
 * Prepares a picture's metadata for a save and writes it into the saved file. MetadataForSave
 * decodes each EXIF, XMP and IPTC block with exiv2, rewrites orientation and pixel size, drops
 * what cannot be parsed and notes it in leftOut. One of the two writers then takes the prepared
 * copy: WriteMetadata for a file on disk through exiv2, AddWebpMetadata for WebP bytes in memory.
 * Both exiv2 functions hold the same mutex for their whole run.
 */
#include "image/MetadataWriter.h"

#include <webp/mux.h>

#include <exiv2/exiv2.hpp>
#include <mutex>

namespace image {
namespace {

// Removes the first entry with the key; a missing key is not an error.
void Erase(Exiv2::XmpData& xmp, const char* key) {
  const auto found = xmp.findKey(Exiv2::XmpKey(key));
  if (found != xmp.end()) xmp.erase(found);
}

// Sets an XMP property the packet already has; one it lacks stays absent, as in the file.
void Update(Exiv2::XmpData& xmp, const char* key, const std::string& value) {
  // The check is needed because xmp[key] would add the property when it is absent.
  if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end()) xmp[key] = value;
}

// exiv2 sets up its XMP toolkit on first use, which is not safe from two threads at once; the
// headless batch saves several pictures in parallel, so metadata work takes turns.
std::mutex& ExivTurn() {
  // A function-local static is built once, on the first call, and that first construction is
  // thread-safe.
  static std::mutex turn;
  return turn;
}

std::string Failure(const char* what) { return std::string("The picture's metadata could not be written: ") + what; }

}  // namespace

CImageMetadata MetadataForSave(const CImageMetadata& metadata, int32_t width, int32_t height,
                               MetadataContainer container, std::string& leftOut) {
  const std::lock_guard<std::mutex> hold(ExivTurn());
  CImageMetadata prepared = metadata;
  bool damaged = false;
  if (!metadata.exif.empty()) {
    try {
      Exiv2::ExifData exif;
      const Exiv2::ByteOrder order =
          Exiv2::ExifParser::decode(exif, metadata.exif.data(), uint32_t(metadata.exif.size()));
      Exiv2::ExifThumb(exif).erase();
      exif["Exif.Image.Orientation"] = uint16_t(1);
      exif["Exif.Photo.PixelXDimension"] = uint32_t(width);
      exif["Exif.Photo.PixelYDimension"] = uint32_t(height);
      Exiv2::Blob blob;
      // When the decoded block reports no valid byte order, the block is written back
      // little-endian.
      Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
      prepared.exif.assign(blob.begin(), blob.end());
    } catch (const std::exception&) {
      prepared.exif.clear();
      damaged = true;
    }
  }
  if (!metadata.xmp.empty()) {
    try {
      Exiv2::XmpData xmp;
      // A nonzero status is turned into a throw, so the catch below clears the block and marks it
      // damaged.
      if (Exiv2::XmpParser::decode(xmp, metadata.xmp) != 0) throw Exiv2::Error(Exiv2::kerCorruptedMetadata);
      Erase(xmp, "Xmp.xmp.Thumbnails");
      Update(xmp, "Xmp.tiff.Orientation", "1");
      Update(xmp, "Xmp.exif.PixelXDimension", std::to_string(width));
      Update(xmp, "Xmp.exif.PixelYDimension", std::to_string(height));
      if (Exiv2::XmpParser::encode(prepared.xmp, xmp) != 0) throw Exiv2::Error(Exiv2::kerCorruptedMetadata);
    } catch (const std::exception&) {
      prepared.xmp.clear();
      damaged = true;
    }
  }
  if (!metadata.iptc.empty()) {
    Exiv2::IptcData iptc;
    bool parsed = false;
    try {
      parsed = Exiv2::IptcParser::decode(iptc, metadata.iptc.data(), uint32_t(metadata.iptc.size())) == 0;
    } catch (const std::exception&) {
    }
    // IPTC is only checked for parsing; when it parses, the prepared copy keeps the original
    // bytes.
    if (!parsed) {
      prepared.iptc.clear();
      damaged = true;
    }
  }
  const auto note = [&leftOut](const char* what) { leftOut += (leftOut.empty() ? "" : "; ") + std::string(what); };
  if (damaged) note(kMetadataDamagedNote);
  // Only the JPEG container caps the profile size; other containers keep any profile.
  if (container == MetadataContainer::kJpeg && prepared.icc.size() > kLargestJpegProfile) {
    prepared.icc.clear();
    note(kProfileTooLargeNote);
  }
  return prepared;
}

bool WriteMetadata(const std::string& path, const CImageMetadata& prepared, std::string& problem) {
  const std::lock_guard<std::mutex> hold(ExivTurn());
  try {
    Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(path);
    if (!file.get()) throw Exiv2::Error(Exiv2::kerFileOpenFailed, path, "", "");
    // The file's own metadata is read first; a block that is empty here is not set and stays as
    // the file had it.
    file->readMetadata();
    if (!prepared.exif.empty()) {
      Exiv2::ExifData exif;
      Exiv2::ExifParser::decode(exif, prepared.exif.data(), uint32_t(prepared.exif.size()));
      file->setExifData(exif);
    }
    if (!prepared.iptc.empty()) {
      Exiv2::IptcData iptc;
      Exiv2::IptcParser::decode(iptc, prepared.iptc.data(), uint32_t(prepared.iptc.size()));
      file->setIptcData(iptc);
    }
    if (!prepared.xmp.empty()) file->setXmpPacket(prepared.xmp);
    if (!prepared.icc.empty()) {
      Exiv2::DataBuf profile(prepared.icc.data(), long(prepared.icc.size()));
      // The true asks exiv2 to check the profile; a profile it rejects throws and ends in the
      // catch.
      file->setIccProfile(profile, true);
    }
    file->writeMetadata();
    return true;
  } catch (const std::exception& error) {
    problem = Failure(error.what()) + ".";
    return false;
  }
}

bool AddWebpMetadata(std::vector<uint8_t>& webp, const CImageMetadata& prepared, std::string& problem) {
  const WebPData image{webp.data(), webp.size()};
  // With copy_data 0 the mux reads webp's bytes in place, so webp stays untouched until the mux is
  // deleted. The assembled result goes into a separate buffer.
  WebPMux* mux = WebPMuxCreate(&image, 0);
  if (!mux) {
    problem = Failure("the WebP file could not be opened") + ".";
    return false;
  }
  bool set = true;
  const auto chunk = [&](const char* fourcc, const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    const WebPData data{bytes, size};
    // The mux copies each chunk's bytes (copy_data 1). Once a call fails, set stays false and
    // later chunks are skipped.
    set = set && WebPMuxSetChunk(mux, fourcc, &data, 1) == WEBP_MUX_OK;
  };
  chunk("ICCP", prepared.icc.data(), prepared.icc.size());
  chunk("EXIF", prepared.exif.data(), prepared.exif.size());
  // The XMP chunk's fourcc is "XMP" followed by a space, which makes four characters.
  chunk("XMP ", reinterpret_cast<const uint8_t*>(prepared.xmp.data()), prepared.xmp.size());
  WebPData assembled;
  WebPDataInit(&assembled);
  set = set && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  if (set) webp.assign(assembled.bytes, assembled.bytes + assembled.size);
  // Frees the assembled buffer in every case; its bytes were already copied into webp on success.
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  if (!set) problem = Failure("the WebP muxer refused them") + ".";
  return set;
}

}  // namespace image
