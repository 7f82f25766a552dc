// Animations written frame by frame and read back by the formats' own readers (libwebp's
// demuxer, giflib's decoder): frame count, size, the duration of every frame at rates that do
// and do not divide the format's time unit, the frames in the order given with their pixels,
// and failures that say why and leave no file behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AnimationReadBack.h"
#include "ImageFileFixtures.h"
#include "image/AnimationWriter.h"

namespace {

using fixtures::CTempDir;
using fixtures::ReadFile;
using fixtures::WriteFile;
using animationtest::Read;
using animationtest::ReadBack;
using animationtest::ReadGif;
using image::AnimationFormat;
using image::AnimationFrame;
using image::AnimationOptions;
using image::FramePixelOrder;

// One frame as packed rows in the order given.
struct Frame {
  int32_t width = 0, height = 0;
  FramePixelOrder order = FramePixelOrder::kBgr;
  std::vector<uint8_t> bytes;
  AnimationFrame View() const {
    AnimationFrame frame;
    frame.order = order;
    const size_t rowBytes = size_t(width) * (order == FramePixelOrder::kRgba ? 4 : 3);
    frame.row = [this, rowBytes](int32_t y) { return bytes.data() + size_t(y) * rowBytes; };
    return frame;
  }
  // Red, green, blue and opacity of a pixel, whatever the order.
  std::array<int, 4> Rgba(int32_t x, int32_t y) const {
    if (order == FramePixelOrder::kRgba) {
      const uint8_t* p = bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
      return {p[0], p[1], p[2], p[3]};
    }
    const uint8_t* p = bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {p[2], p[1], p[0], 255};
  }
};

// Frame k of a sequence: a few colours on multiples of 8 (so a 256-colour palette holds them
// exactly), a block that moves with k and a background whose colour tells the frame apart.
Frame MakeFrame(int k, int32_t width, int32_t height, FramePixelOrder order = FramePixelOrder::kBgr) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.order = order;
  const size_t channels = order == FramePixelOrder::kRgba ? 4 : 3;
  frame.bytes.resize(size_t(width) * size_t(height) * channels);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const bool block = x >= 2 + 3 * k && x < 10 + 3 * k && y >= 4 && y < 12;
      int r = 8 * ((5 * k) % 32), g = 8 * ((x / 4) % 32), b = 8 * ((y / 4) % 32);
      if (block) r = 248, g = 240, b = 8;
      uint8_t* p = frame.bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * channels;
      if (channels == 4) {
        p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
        p[3] = uint8_t(x < width / 2 ? 255 : 128 + 16 * k);
      } else {
        p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
      }
    }
  }
  return frame;
}

const char* Name(AnimationFormat format) { return format == AnimationFormat::kGif ? "gif" : "webp"; }

// Writes the frames; the problem of the first step that fails, or empty.
std::string Write(AnimationFormat format, const std::string& path, const std::vector<Frame>& frames,
                  const AnimationOptions& options) {
  auto writer = image::MakeAnimationWriter(format);
  if (!writer->Begin(path, frames.front().width, frames.front().height, options)) return "Begin: " + writer->Problem();
  for (const Frame& frame : frames) {
    if (!writer->Add(frame.View())) return "Add: " + writer->Problem();
  }
  EXPECT_EQ(writer->Frames(), int(frames.size()));
  if (!writer->Finish()) return "Finish: " + writer->Problem();
  return {};
}

TEST(FrameStart, EachFrameStartsAtItsOwnTimeRoundedSoTheDurationsAddUp) {
  const struct {
    int64_t frame;
    int rate, units;
    int64_t start;
  } cases[] = {
      {0, 12, 1000, 0},   {1, 12, 1000, 83},  {2, 12, 1000, 167}, {12, 12, 1000, 1000},
      {1, 12, 100, 8},    {2, 12, 100, 17},   {3, 12, 100, 25},   {12, 12, 100, 100},
      {1, 7, 100, 14},    {7, 7, 100, 100},   {1, 50, 100, 2},    {9999, 1, 1000, 9999000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image::FrameStart(c.frame, c.rate, c.units), c.start) << c.frame << " at " << c.rate << "/" << c.units;
  }
}

class AnimationWriterTest : public ::testing::TestWithParam<AnimationFormat> {
 protected:
  CTempDir folder;
};

INSTANTIATE_TEST_SUITE_P(Formats, AnimationWriterTest, ::testing::Values(AnimationFormat::kWebp, AnimationFormat::kGif),
                         [](const ::testing::TestParamInfo<AnimationFormat>& info) { return Name(info.param); });

// Every frame arrives, in the order added, with the durations of the rate and its own pixels;
// WebP at quality 100 and a GIF of at most 256 colours give them back exactly.
TEST_P(AnimationWriterTest, FramesComeBackInOrderWithTheirDurationsAndPixels) {
  const AnimationFormat format = GetParam();
  const int unit = format == AnimationFormat::kGif ? 100 : 1000;
  for (const int rate : {12, 7, 25}) {
    SCOPED_TRACE(rate);
    std::vector<Frame> frames;
    for (int k = 0; k < 5; ++k) frames.push_back(MakeFrame(k, 37, 23));
    AnimationOptions options;
    options.framesPerSecond = rate;
    options.quality = 100;
    const std::string path = folder / ("a." + std::string(Name(format)));
    ASSERT_EQ(Write(format, path, frames, options), "");
    const ReadBack back = Read(format, path);
    ASSERT_TRUE(back.read);
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 23);
    EXPECT_TRUE(back.loopsForEver);
    ASSERT_EQ(back.durations.size(), frames.size());
    int total = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
      // Each within one unit of the exact duration, and together exactly the rate's.
      EXPECT_NEAR(back.durations[k], double(unit) / rate, 1.0) << k;
      total += back.durations[k];
    }
    EXPECT_EQ(total, image::FrameStart(int64_t(frames.size()), rate, unit));
    for (size_t k = 0; k < frames.size(); ++k) {
      size_t differing = 0;
      for (int32_t y = 0; y < 23; ++y) {
        for (int32_t x = 0; x < 37; ++x) differing += back.pixels[k][size_t(y) * 37 + x] != frames[k].Rgba(x, y);
      }
      EXPECT_EQ(differing, 0u) << "frame " << k;
    }
    std::remove(path.c_str());
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{}) << "no temporary file is left";
}

// A picture with opacity keeps it in WebP; GIF, whose transparency is all or nothing, gets it
// laid onto white as the formats without opacity do.
TEST_P(AnimationWriterTest, OpacityIsKeptByWebpAndLaidOntoWhiteByGif) {
  const AnimationFormat format = GetParam();
  const std::vector<Frame> frames = {MakeFrame(0, 30, 20, FramePixelOrder::kRgba),
                                     MakeFrame(1, 30, 20, FramePixelOrder::kRgba)};
  AnimationOptions options;
  options.quality = 100;
  const std::string path = folder / "alpha.anim";
  ASSERT_EQ(Write(format, path, frames, options), "");
  const ReadBack back = Read(format, path);
  ASSERT_TRUE(back.read);
  ASSERT_EQ(back.pixels.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    for (const auto& [x, y] : {std::pair{3, 5}, std::pair{25, 5}, std::pair{26, 15}}) {
      std::array<int, 4> expected = frames[k].Rgba(x, y);
      if (format == AnimationFormat::kGif) {
        for (int c = 0; c < 3; ++c) expected[size_t(c)] = (expected[size_t(c)] * expected[3] + 255 * (255 - expected[3]) + 127) / 255;
        expected[3] = 255;
      }
      const std::array<int, 4> got = back.pixels[k][size_t(y) * 30 + size_t(x)];
      for (size_t c = 0; c < 4; ++c) {
        // GIF's palette holds the mixed colours to within its 5-bit cells.
        EXPECT_NEAR(got[c], expected[c], format == AnimationFormat::kGif ? 8 : 0) << k << " at " << x << "," << y;
      }
    }
  }
}

// A WebP animation keeps the picture's colour profile, as a still WebP save does; GIF, which has
// no place for one, is written all the same.
TEST_P(AnimationWriterTest, TheColourProfileIsKeptByWebp) {
  const AnimationFormat format = GetParam();
  AnimationOptions options;
  for (int k = 0; k < 300; ++k) options.metadata.icc.push_back(uint8_t(k * 7));
  const std::string path = folder / "profiled.anim";
  ASSERT_EQ(Write(format, path, {MakeFrame(0, 24, 16), MakeFrame(1, 24, 16)}, options), "");
  const ReadBack back = Read(format, path);
  ASSERT_TRUE(back.read);
  EXPECT_EQ(back.pixels.size(), 2u);
  if (format == AnimationFormat::kGif) return;
  const std::string bytes = ReadFile(path);
  const WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPDemuxer* demuxer = WebPDemux(&data);
  ASSERT_NE(demuxer, nullptr);
  WebPChunkIterator chunk;
  ASSERT_TRUE(WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk));
  EXPECT_EQ(std::vector<uint8_t>(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size), options.metadata.icc);
  EXPECT_TRUE(WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG);
  WebPDemuxReleaseChunkIterator(&chunk);
  WebPDemuxDelete(demuxer);
}

// A photograph-like frame of many colours gets a palette of its own that stays close to it.
TEST(GifAnimation, EachFrameGetsAPaletteOfItsOwn) {
  CTempDir folder;
  std::vector<Frame> frames(2);
  for (int k = 0; k < 2; ++k) {
    Frame& frame = frames[size_t(k)];
    frame.width = 64, frame.height = 48;
    for (int32_t y = 0; y < 48; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        // Frame 0 all reds and greens, frame 1 all blues: one palette could not serve both.
        frame.bytes.push_back(uint8_t(k == 0 ? 0 : 4 * x));
        frame.bytes.push_back(uint8_t(k == 0 ? 5 * y : 0));
        frame.bytes.push_back(uint8_t(k == 0 ? 4 * x : 5 * y));
      }
    }
  }
  ASSERT_EQ(Write(AnimationFormat::kGif, folder / "p.gif", frames, AnimationOptions()), "");
  const ReadBack back = ReadGif(folder / "p.gif");
  ASSERT_TRUE(back.read);
  ASSERT_EQ(back.pixels.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    int worst = 0;
    for (int32_t y = 0; y < 48; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const auto expected = frames[k].Rgba(x, y);
        const auto got = back.pixels[k][size_t(y) * 64 + size_t(x)];
        for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - expected[c]));
      }
    }
    // giflib's median cut leaves up to about 32 levels in the sparsest boxes; one palette for
    // both frames would miss the other frame's colours by 200 and more.
    EXPECT_LE(worst, 40) << "frame " << k;
  }
}

// A file that cannot be made, a size the format cannot hold and a bad rate are told before any
// frame is made; a writer dropped before Finish leaves nothing, and the file it would have
// replaced stays as it was.
TEST_P(AnimationWriterTest, RefusalsSayWhyAndLeaveNoFile) {
  const AnimationFormat format = GetParam();
  const std::string path = folder / "a.anim";
  const std::vector<Frame> frames = {MakeFrame(0, 20, 16), MakeFrame(1, 20, 16)};
  EXPECT_EQ(Write(format, folder / "missing/a.anim", frames, AnimationOptions()),
            "Begin: The folder does not exist.");
  for (const int rate : {0, image::kMostFramesPerSecond + 1}) {
    AnimationOptions options;
    options.framesPerSecond = rate;
    EXPECT_EQ(Write(format, path, frames, options), "Begin: The frame rate must be from 1 to 50 frames a second.");
  }
  const int32_t tooWide = format == AnimationFormat::kGif ? 65536 : 16384;
  EXPECT_FALSE(image::MakeAnimationWriter(format)->Begin(path, tooWide, 2, AnimationOptions()));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{});

  WriteFile(path, "the old file");
  {
    auto writer = image::MakeAnimationWriter(format);
    ASSERT_TRUE(writer->Begin(path, 20, 16, AnimationOptions()));
    ASSERT_TRUE(writer->Add(frames[0].View()));
  }
  EXPECT_EQ(ReadFile(path), "the old file");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.anim"});
}

// A disk that fills up while the animation is written (a file size limit stands in for it)
// fails the step that meets it with the reason, and the old file stays whole with no other
// beside it.
TEST_P(AnimationWriterTest, AFullDiskIsSaidAndTheOldFileStays) {
  const AnimationFormat format = GetParam();
  const std::string path = folder / "full.anim";
  WriteFile(path, "the old file");
  // Noise, which neither format compresses much below a byte a pixel.
  std::vector<Frame> frames;
  uint32_t seed = 12345;
  for (int k = 0; k < 3; ++k) {
    Frame frame;
    frame.width = 120, frame.height = 90;
    for (int i = 0; i < 120 * 90 * 3; ++i) {
      seed = seed * 1664525u + 1013904223u;
      frame.bytes.push_back(uint8_t(seed >> 24));
    }
    frames.push_back(std::move(frame));
  }
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(answer[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16 * 1024, 16 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    AnimationOptions options;
    options.quality = 100;
    const std::string problem = Write(format, path, frames, options);
    [[maybe_unused]] const ssize_t sent = ::write(answer[1], problem.data(), problem.size());
    ::_exit(problem.empty() ? 0 : 1);
  }
  ::close(answer[1]);
  std::string problem;
  char buffer[256];
  for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, size_t(got));
  ::close(answer[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // GIF goes out as each frame is added, WebP when it is finished.
  EXPECT_EQ(problem, std::string(format == AnimationFormat::kGif ? "Add" : "Finish") + ": The disk is full.");
  EXPECT_EQ(ReadFile(path), "the old file");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"full.anim"});
}

}  // namespace
