/*
 * Builds headers for 24-bit bitmaps and allocates, describes and frees their pixel memory. The
 * header fixes both the row length and the row count, and the same product of the two sizes the
 * allocation in Create and its release in the destructor.
 */
#include "Dib.h"

#include <limits>

#include "platform/PageMemory.h"

namespace platform {

BitmapInfoHeader MakeHeader24(int32_t width, int32_t height) {
  BitmapInfoHeader header;
  header.size = 40;
  header.width = width;
  header.height = height;
  header.planes = 1;
  header.bitCount = 24;
  // A negative height asks for top-down rows, and its magnitude is the row count. For width 3 and
  // height -2, rows is 2 and each row is ((72 + 31) / 32) * 4 = 12 bytes, so bytes is 24.
  const int64_t rows = height < 0 ? -int64_t(height) : height;
  const int64_t bytes = rows * RowLength24(width);
  // sizeImage stays 0 when the image is empty or its size does not fit in 32 bits.
  header.sizeImage = bytes > 0 && bytes <= std::numeric_limits<uint32_t>::max() ? uint32_t(bytes) : 0;
  return header;
}

std::unique_ptr<CDib> CDib::Create(const BitmapInfoHeader& header) {
  if (header.planes != 1 || header.bitCount != 24 || header.compression != 0) return nullptr;
  if (header.width < 1 || header.height == 0) return nullptr;
  const int64_t rows = header.height < 0 ? -int64_t(header.height) : header.height;
  const int64_t bytes = rows * RowLength24(header.width);
  // A bitmap of a photo's size goes on huge pages, as the planes do: it is filled right away.
  auto* bits = static_cast<uint8_t*>(AllocBuffer(size_t(bytes)));
  if (!bits) return nullptr;
  return std::unique_ptr<CDib>(new CDib(header, bits));
}

// Releases the same Height() times RowLength() bytes that Create allocated from the header.
CDib::~CDib() { ReleaseBuffer(bits, size_t(Height()) * size_t(RowLength())); }

void CDib::Describe(BitmapDescription& description) const {
  description.width = header.width;
  description.height = Height();
  description.widthBytes = int32_t(RowLength());
  description.planes = 1;
  description.bitsPixel = 24;
  description.header = header;
  description.bits = bits;
}

}  // namespace platform
