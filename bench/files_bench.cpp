// Loading and saving a 4000 by 3000 photo-like image: a load runs the decode helper process
// and copies its stream into the raster; a save writes a temporary file and renames it.
// Wall-clock time, since most of a load's work happens in the helper, not in this process.

#include <IL/il.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/ImageRecord.h"
#include "image/PlaneBytes.h"
#include "image/PngWriter.h"
#include "image/RasterImage.h"
#include "platform/DrawContext.h"

namespace {

constexpr int width = 4000, height = 3000;

// Gradients with a little deterministic noise, so the files compress like a photograph rather
// than like flat colour.
bool WritePhoto(const std::string& path) {
  std::vector<uint8_t> pixels(size_t(width) * height * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int jitter = int(noise >> 28) - 8;
      uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
      p[0] = uint8_t(std::clamp(x * 255 / width + jitter, 0, 255));
      p[1] = uint8_t(std::clamp(y * 255 / height + jitter, 0, 255));
      p[2] = uint8_t(std::clamp(128 + (x - y) / 64 + jitter, 0, 255));
    }
  }
  ilInit();
  while (ilGetError() != IL_NO_ERROR) {
  }
  ilEnable(IL_FILE_OVERWRITE);
  ilSetInteger(IL_JPG_QUALITY, 80);
  ILuint name = 0;
  ilGenImages(1, &name);
  ilBindImage(name);
  const bool saved = ilTexImage(width, height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data()) && ilSaveImage(path.c_str());
  ilDeleteImages(1, &name);
  ilShutDown();
  return saved;
}

struct CPhotoFiles {
  CPhotoFiles() {
    char pattern[] = "/tmp/meshmorph-bench-XXXXXX";
    folder = ::mkdtemp(pattern) ? pattern : "/tmp";
    for (const char* extension : {"jpg", "png", "bmp"}) WritePhoto(Path(extension));
  }
  ~CPhotoFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string Path(const std::string& extension) const { return folder + "/photo." + extension; }
  std::string folder;
};

CPhotoFiles& Files() {
  static CPhotoFiles files;
  return files;
}

struct CWindow {
  std::unique_ptr<platform::CDib> surface = platform::CDib::Create(platform::MakeHeader24(1, 1));
  platform::CDrawContext context{surface.get()};
};

void BM_LoadFile(benchmark::State& state, const char* extension) {
  const std::string path = Files().Path(extension);
  CWindow window;
  for (auto _ : state) {
    image::CRasterImage raster;
    if (!raster.LoadFile(path.c_str(), &window.context)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(raster.Pixels());
  }
  state.counters["MB/s"] = benchmark::Counter(double(width) * height * 3 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SaveFile(benchmark::State& state, const char* extension) {
  CWindow window;
  image::CRasterImage raster;
  if (!raster.LoadFile(Files().Path("bmp").c_str(), &window.context)) state.SkipWithError("load failed");
  const std::string path = Files().folder + "/saved." + extension;
  for (auto _ : state) {
    if (!raster.SaveFile(path.c_str(), 80)) state.SkipWithError("save failed");
  }
  state.counters["MB"] = double(raster.savedBytes) / 1e6;
}

// DevIL's own PNG writer on the same picture, beside BM_SaveFile/png: the program writes PNG
// through libpng because DevIL offers no choice of zlib level or row filter. With a type, that
// writer instead (IL_JPG: DevIL's JPEG writer at quality 80, beside BM_SaveFile/jpeg, which
// goes straight through libjpeg-turbo and gives the same file).
void BM_SaveThroughDevil(benchmark::State& state, ILenum type, const char* extension) {
  CWindow window;
  image::CRasterImage raster;
  if (!raster.LoadFile(Files().Path("bmp").c_str(), &window.context)) state.SkipWithError("load failed");
  const std::string path = Files().folder + "/devil." + extension;
  ilInit();
  ilEnable(IL_FILE_OVERWRITE);
  ilHint(IL_COMPRESSION_HINT, IL_USE_COMPRESSION);
  ilSetInteger(IL_JPG_QUALITY, 80);
  ILuint name = 0;
  ilGenImages(1, &name);
  ilBindImage(name);
  ilTexImage(ILuint(width), ILuint(height), 1, 3, IL_BGR, IL_UNSIGNED_BYTE, nullptr);
  ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
  for (int y = 0; y < height; ++y) std::memcpy(ilGetData() + size_t(y) * width * 3, raster.bitmap->Row(y), size_t(width) * 3);
  for (auto _ : state) {
    if (!ilSave(type, path.c_str())) state.SkipWithError("save failed");
  }
  ilDeleteImages(1, &name);
  ilShutDown();
  std::error_code ignored;
  state.counters["MB"] = double(std::filesystem::file_size(path, ignored)) / 1e6;
}

// The picture of WritePhoto at 16 bits a sample (each byte b as b x 257 plus a little more
// noise, so that the low bytes are not all copies), as a PNG written through libpng.
bool WriteDeepPhoto(const std::string& path) {
  std::vector<uint16_t> samples(size_t(width) * height * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int jitter = int(noise >> 20) - 2048;
      uint16_t* p = &samples[(size_t(y) * width + x) * 3];
      p[0] = uint16_t(std::clamp(x * 65535 / width + jitter, 0, 65535));
      p[1] = uint16_t(std::clamp(y * 65535 / height + jitter, 0, 65535));
      p[2] = uint16_t(std::clamp(32768 + (x - y) * 4 + jitter, 0, 65535));
    }
  }
  image::PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.bitDepth = 16;
  picture.row = [&](int32_t y) { return reinterpret_cast<const uint8_t*>(samples.data() + size_t(y) * width * 3); };
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file && image::WritePng(file, picture);
  if (file) std::fclose(file);
  return written;
}

// A load as File/Load makes it, into the planes, of an 8-bit and a 16-bit PNG of the same
// picture side by side: the 16-bit one carries three times the bytes through the pipe and
// fills the planes from its 16-bit samples.
void BM_LoadIntoPlanes(benchmark::State& state, bool deep) {
  const std::string path = Files().folder + (deep ? "/deep16.png" : "/photo.png");
  if (deep && !std::filesystem::exists(path) && !WriteDeepPhoto(path)) state.SkipWithError("no 16-bit picture");
  CWindow window;
  for (auto _ : state) {
    image::CImageRecord record(true, 0, 0);
    if (!record.raster.LoadFile(path.c_str(), &window.context) ||
        image::RasterToRecord(record, true) != image::RasterToRecordResult::kFilled) {
      state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(record.red.data);
  }
}

// A save as File/Save makes it from the planes (their bytes, or their 16-bit samples for a
// 16-bit picture) of the same picture at 8 and at 16 bits, side by side.
void BM_SaveFromPlanes(benchmark::State& state, bool deep, const char* extension) {
  const std::string path = Files().folder + (deep ? "/deep16.png" : "/photo.png");
  if (deep && !std::filesystem::exists(path) && !WriteDeepPhoto(path)) state.SkipWithError("no 16-bit picture");
  CWindow window;
  image::CImageRecord record(true, 0, 0);
  if (!record.raster.LoadFile(path.c_str(), &window.context) ||
      image::RasterToRecord(record, true) != image::RasterToRecordResult::kFilled) {
    state.SkipWithError("load failed");
  }
  const std::string target = Files().folder + "/planes." + extension;
  for (auto _ : state) {
    const std::unique_ptr<platform::CDib> bytes = image::ColoursAsBitmap(record);
    record.raster.saveBitmap = bytes.get();
    record.raster.saveDeep = image::DeepSamples(record);
    if (!record.raster.SaveFile(target.c_str(), 80)) state.SkipWithError("save failed");
    record.raster.saveBitmap = nullptr;
  }
  state.counters["MB"] = double(record.raster.savedBytes) / 1e6;
}

BENCHMARK_CAPTURE(BM_LoadIntoPlanes, png8_4000x3000, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadIntoPlanes, png16_4000x3000, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFromPlanes, png8_4000x3000, false, "png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFromPlanes, png16_4000x3000, true, "png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFromPlanes, tiff8_4000x3000, false, "tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFromPlanes, tiff16_4000x3000, true, "tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadFile, jpeg_4000x3000, "jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadFile, png_4000x3000, "png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadFile, bmp_4000x3000, "bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFile, jpeg_4000x3000, "jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveThroughDevil, jpeg_4000x3000, IL_JPG, "jpg")
    ->Name("BM_SaveJpegThroughDevil/jpeg_4000x3000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFile, png_4000x3000, "png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveThroughDevil, png_4000x3000, IL_PNG, "png")
    ->Name("BM_SavePngThroughDevil/png_4000x3000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFile, tiff_4000x3000, "tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaveFile, bmp_4000x3000, "bmp")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
