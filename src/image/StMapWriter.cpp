#include "image/StMapWriter.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace image {
namespace {

// OpenEXR's output through the caller's stream, so that the file goes through the same
// replacing as every other save.
class CFileStream : public Imf::OStream {
 public:
  explicit CFileStream(std::FILE* file) : Imf::OStream("map"), file(file) {}
  void write(const char bytes[], int count) override {
    if (std::fwrite(bytes, 1, size_t(count), file) != size_t(count)) throw std::runtime_error("the file could not be written");
  }
  uint64_t tellp() override { return uint64_t(::ftello(file)); }
  void seekp(uint64_t position) override {
    if (::fseeko(file, off_t(position), SEEK_SET) != 0) throw std::runtime_error("the file could not be written");
  }

 private:
  std::FILE* file;
};

}  // namespace

bool WriteStMap(std::FILE* file, const StMapPicture& picture, std::string& problem) {
  problem.clear();
  if (!file || picture.width < 1 || picture.height < 1 || !picture.sourceX || !picture.sourceY) {
    problem = "the map is empty";
    return false;
  }
  const int32_t width = picture.width, height = picture.height;
  try {
    Imf::Header header(width, height);
    header.compression() = Imf::ZIP_COMPRESSION;
    header.channels().insert("R", Imf::Channel(Imf::FLOAT));
    header.channels().insert("G", Imf::Channel(Imf::FLOAT));
    CFileStream stream(file);
    Imf::OutputFile output(stream, header);
    // A band of rows at a time: the s and t of a band are made while the last is compressed.
    constexpr int32_t kBand = 64;
    std::vector<float> s(size_t(width) * kBand), t(size_t(width) * kBand);
    for (int32_t first = 0; first < height; first += kBand) {
      const int32_t rows = std::min(kBand, height - first);
      for (int32_t y = first; y < first + rows; ++y) {
        const size_t from = size_t(y) * size_t(width), to = size_t(y - first) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
          s[to + size_t(x)] = StMapS(picture.sourceX[from + size_t(x)], width);
          t[to + size_t(x)] = StMapT(picture.sourceY[from + size_t(x)], height);
        }
      }
      // The frame buffer's origin is placed so that row `first` lands on the band's first row.
      const ptrdiff_t shift = ptrdiff_t(first) * ptrdiff_t(width);
      Imf::FrameBuffer frame;
      frame.insert("R", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(s.data() - shift), sizeof(float),
                                   sizeof(float) * size_t(width)));
      frame.insert("G", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(t.data() - shift), sizeof(float),
                                   sizeof(float) * size_t(width)));
      output.setFrameBuffer(frame);
      output.writePixels(rows);
    }
  } catch (const std::exception& error) {
    problem = error.what();
    return false;
  }
  return true;
}

}  // namespace image
