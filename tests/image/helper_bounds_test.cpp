// The real decode helper bounded on every axis: it dies with the program, with its output pipe
// and at its processor-time cap, it is confined to its input and its pipe, it refuses headers
// that promise more than the file or the limits hold, it decodes a damaged file the same way
// every time, and the program refuses an image the machine's memory cannot hold.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ImageFileFixtures.h"
#include "protocol/DecodeStream.h"
#include "image/ImageDecoder.h"

extern char** environ;

namespace {

using fixtures::CTempDir;
using fixtures::WriteFile;
using image::DecodeImageFile;
using image::DecodeLimits;
using image::DecodeReport;
using image::DecodeStatus;
using Clock = std::chrono::steady_clock;

std::string ProgramDirectory() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

// Waits up to limit for the child pid to end; its wait status, or -1 if it still runs.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void KillAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// The helper started by hand on the file at path (open as its input) with its output to a
// pipe whose read end is returned in output.
pid_t StartHelper(const std::string& path, int cpuSeconds, int& output) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const int input = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  std::string helper = ProgramDirectory() + "/meshmorph-decode", limit = "0", seconds = std::to_string(cpuSeconds),
              parent = std::to_string(::getpid()), file = path;
  char* argv[] = {helper.data(), limit.data(), seconds.data(), parent.data(), file.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  ::close(input);
  output = fds[0];
  return pid;
}

class HelperBoundsTest : public ::testing::Test {
 protected:
  DecodeStatus Decode(const std::string& name, const DecodeLimits& limits = DecodeLimits()) {
    return DecodeImageFile((folder / name).c_str(), limits, decoded, &report);
  }

  CTempDir folder;
  image::DecodedImage decoded;
  DecodeReport report;
};

TEST_F(HelperBoundsTest, HelperDiesWithTheProgramThatStartedIt) {
  WriteFile(folder / "hangs.png", fixtures::HangingPng(folder / "scratch.png"));
  // Orphans come to this process instead of the system's first one, so the test can reap them.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // The stand-in program tells its helper's process id once the helper runs, then decodes.
    DecodeLimits limits;
    limits.timeoutMs = 60000;
    limits.whileWaiting = [&] {
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == ::getpid()) {
          const pid_t helper = std::atoi(pid.c_str());
          [[maybe_unused]] const ssize_t sent = ::write(ready[1], &helper, sizeof helper);
        }
      }
      return true;
    };
    image::DecodedImage image;
    DecodeImageFile((folder / "hangs.png").c_str(), limits, image);
    ::_exit(0);
  }
  ::close(ready[1]);
  pid_t helper = 0;
  ASSERT_EQ(::read(ready[0], &helper, sizeof helper), ssize_t(sizeof helper));
  ::close(ready[0]);
  // Long enough for the helper to be past its start, where a missing program is noticed anyway.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  KillAndReap(program);
  const int status = WaitFor(helper, std::chrono::milliseconds(1000));
  if (status == -1) KillAndReap(helper);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_NE(status, -1) << "the helper outlived its program by a second";
}

TEST_F(HelperBoundsTest, HelperEndsWhenItsOutputIsClosedOrItsProcessorTimeIsUsedUp) {
  WriteFile(folder / "hangs.png", fixtures::HangingPng(folder / "scratch.png"));
  struct Case {
    const char* name;
    int cpuSeconds;
    bool closeOutput;
    std::chrono::milliseconds within;
  };
  const Case cases[] = {
      {"nobody reads its output", 60, true, std::chrono::milliseconds(1000)},
      // A busy machine may take many seconds to give it one second of processor time.
      {"one second of processor time", 1, false, std::chrono::milliseconds(30000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int output = -1;
    const pid_t helper = StartHelper(folder / "hangs.png", c.cpuSeconds, output);
    ASSERT_GT(helper, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (c.closeOutput) ::close(output);
    const int status = WaitFor(helper, c.within);
    if (status == -1) KillAndReap(helper);
    if (!c.closeOutput) ::close(output);
    ASSERT_NE(status, -1) << "the helper was still running";
    if (c.closeOutput) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == decoder::kWriteFailed);
    } else {
      // It answers the signal of its processor-time cap with its own exit code.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == decoder::kOutOfTime);
    }
  }
}

TEST_F(HelperBoundsTest, ConfinedHelperIsKilledForAnythingButDecoding) {
  DecodeLimits limits;
  limits.helperPath = ProgramDirectory() + "/image_files_sandbox_probe";
  struct Case {
    const char* action;
    DecodeStatus expected;
  };
  const Case cases[] = {
      {"read", DecodeStatus::kFailed},  // allowed calls only: it ends by itself
      {"open", DecodeStatus::kCrashed},
      {"socket", DecodeStatus::kCrashed},
      {"exec", DecodeStatus::kCrashed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    WriteFile(folder / "probe.png", std::string(c.action) + "\n");
    EXPECT_EQ(Decode("probe.png", limits), c.expected);
    EXPECT_FALSE(std::filesystem::exists(folder / "probe.png.written"));
    if (c.expected == DecodeStatus::kCrashed) {
      EXPECT_NE(image::DescribeDecodeFailure(DecodeStatus::kCrashed, report, "probe.png", limits).find("damaged"),
                std::string::npos);
    }
  }
}

// The confined helper may ask the status of its own input, but no form of status call tells it
// whether a path exists: the call is refused alike for every path (the probe then exits as
// kNotImage) or ends the helper (kCrashed); a probe that told the answers apart exits as a
// decode without a picture (kBadStream).
TEST_F(HelperBoundsTest, ConfinedHelperCannotTellWhetherAPathExists) {
  DecodeLimits limits;
  limits.helperPath = ProgramDirectory() + "/image_files_sandbox_probe";
  struct Case {
    const char* action;
    DecodeStatus expected;
  };
  const Case cases[] = {
      {"fstat", DecodeStatus::kNotImage},  // answered: the probe checks the size it got
      {"stat-at-cwd", DecodeStatus::kNotImage},
      {"stat-at-cwd-empty", DecodeStatus::kNotImage},
      {"stat-at-descriptor", DecodeStatus::kNotImage},
      {"stat-library", DecodeStatus::kNotImage},
      {"stat-old", DecodeStatus::kCrashed},
      {"stat-link", DecodeStatus::kCrashed},
      {"stat-x", DecodeStatus::kCrashed},
      {"stat-access", DecodeStatus::kCrashed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    WriteFile(folder / "probe.png", std::string(c.action) + "\n");
    EXPECT_EQ(Decode("probe.png", limits), c.expected);
  }
}

std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i));
  return out;
}

// A BMP header of the size and bit depth, followed by dataBytes zero bytes of pixel data.
std::string Bmp(int32_t width, int32_t height, size_t dataBytes) {
  return "BM" + Le(uint32_t(54 + dataBytes), 4) + Le(0, 4) + Le(54, 4) + Le(40, 4) + Le(uint32_t(width), 4) +
         Le(uint32_t(height), 4) + Le(1, 2) + Le(24, 2) + Le(0, 4) + Le(uint32_t(dataBytes), 4) + std::string(16, '\0') +
         std::string(dataBytes, '\0');
}

std::string Tga(uint32_t width, uint32_t height, size_t dataBytes) {
  return std::string("\0\0\2", 3) + std::string(9, '\0') + Le(width, 2) + Le(height, 2) + "\x18\x20" +
         std::string(dataBytes, '\0');
}

TEST_F(HelperBoundsTest, HeadersThatPromiseTooMuchAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    std::string bytes;
    DecodeStatus expected;
  };
  const Case cases[] = {
      {"sound.bmp", Bmp(5, 3, 48), DecodeStatus::kDecoded},
      {"top-down 60000 rows, header only.bmp", Bmp(8, -60000, 0), DecodeStatus::kTruncated},
      {"one row short.bmp", Bmp(5, 3, 32), DecodeStatus::kTruncated},
      {"wider than the limit.bmp", Bmp(200000, 1, 0), DecodeStatus::kTooLarge},
      {"more pixels than the limit.bmp", Bmp(40000, -40000, 0), DecodeStatus::kTooLarge},
      {"sound.ppm", "P6\n# made here\n4 2\n255\n" + std::string(24, '\x7f'), DecodeStatus::kDecoded},
      {"short.ppm", "P6\n4000 2000\n255\n" + std::string(24, '\x7f'), DecodeStatus::kTruncated},
      {"short deep.pgm", "P5 4 2 65535\n" + std::string(8, '\x7f'), DecodeStatus::kTruncated},
      {"sound.tga", Tga(4, 2, 24), DecodeStatus::kDecoded},
      {"short.tga", Tga(1000, 1000, 24), DecodeStatus::kTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder / c.name, c.bytes);
    EXPECT_EQ(Decode(c.name), c.expected);
  }
}

TEST_F(HelperBoundsTest, DamagedFileDecodesToTheSamePixelsWhateverTheHeapHeld) {
  WriteFile(folder / "damaged.tga", fixtures::UninitialisedTga());
  std::string first;
  for (const char* perturb : {"17", "201"}) {
    SCOPED_TRACE(perturb);
    ::setenv("MALLOC_PERTURB_", perturb, 1);
    const DecodeStatus status = Decode("damaged.tga");
    ::unsetenv("MALLOC_PERTURB_");
    ASSERT_EQ(status, DecodeStatus::kDecoded);
    const std::string pixels(reinterpret_cast<const char*>(decoded.bitmap->Bits()),
                             size_t(decoded.bitmap->Height()) * platform::RowLength24(decoded.bitmap->Width()));
    if (first.empty()) {
      first = pixels;
    } else {
      EXPECT_EQ(pixels, first);
    }
  }
}

// Icons whose header halves to no row at all: DevIL would fill the picture from past the end of
// an empty buffer, with heap bytes that differ from run to run; they are refused as damaged,
// the same way every time.
TEST_F(HelperBoundsTest, IconsWhoseHeaderHasNoRowAreRefusedTheSameWayEveryTime) {
  for (const int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    const std::string name = "half" + std::to_string(bits) + ".ico";
    WriteFile(folder / name, fixtures::IcoWithHalfHeight(bits));
    std::string first;
    for (const char* perturb : {"17", "201", "90"}) {
      SCOPED_TRACE(perturb);
      // The environment's length moves the stack and the heap about as well.
      ::setenv("MALLOC_PERTURB_", perturb, 1);
      ::setenv("MESHMORPH_TEST_PADDING", std::string(size_t(std::atoi(perturb)) * 13, 'x').c_str(), 1);
      const DecodeStatus status = Decode(name);
      ::unsetenv("MALLOC_PERTURB_");
      ::unsetenv("MESHMORPH_TEST_PADDING");
      const std::string pixels =
          decoded.bitmap ? std::string(reinterpret_cast<const char*>(decoded.bitmap->Bits()),
                                       size_t(decoded.bitmap->Height()) * platform::RowLength24(decoded.bitmap->Width()))
                         : std::string();
      if (first.empty()) first = pixels;
      EXPECT_EQ(pixels, first);
      EXPECT_EQ(status, DecodeStatus::kFailed);
    }
  }
  // The sound icon they were made from decodes.
  WriteFile(folder / "sound.ico", fixtures::IcoBytes(fixtures::Pattern(64, 1)));
  EXPECT_EQ(Decode("sound.ico"), DecodeStatus::kDecoded);
}

TEST_F(HelperBoundsTest, ImageTheMemoryCannotHoldIsRefusedWithTheNumbers) {
  ASSERT_TRUE(fixtures::SaveWithDevil(folder / "photo.png", fixtures::Pattern(1000, 800)));
  DecodeLimits limits;
  limits.bytesPerPixel = 50;
  // 1000 x 800 pixels at 50 bytes each need 40 MB in the program, and the helper holds 12 bytes
  // a pixel of its own while it decodes: 49.6 MB in all.
  limits.availableMemory = [] { return uint64_t(39) * 1000 * 1000; };
  EXPECT_EQ(Decode("photo.png", limits), DecodeStatus::kNoMemory);
  EXPECT_FALSE(decoded.bitmap);
  EXPECT_EQ(image::DescribeDecodeFailure(DecodeStatus::kNoMemory, report, "photo.png", limits),
            "1000 \u00d7 800 pixels need about 50 MB; 39 MB are available.");
  limits.availableMemory = [] { return uint64_t(51) * 1000 * 1000; };
  EXPECT_EQ(Decode("photo.png", limits), DecodeStatus::kDecoded);
  // The machine's own figure is read from the system.
  EXPECT_GT(image::AvailableMemory(), uint64_t(0));
}


// A picture of a known size gets processor time in proportion to its pixels, not the whole cap
// every file gets: a damaged 64 by 64 PNG that sends DevIL round in circles is stopped after a
// few seconds of processor time, and the program says what happened.
TEST_F(HelperBoundsTest, DamagedFileOfAKnownSizeGetsTheTimeItsSizeNeeds) {
  WriteFile(folder / "hangs.png", fixtures::HangingPng(folder / "scratch.png"));
  int output = -1;
  const pid_t helper = StartHelper(folder / "hangs.png", 600, output);
  ASSERT_GT(helper, 0);
  // However busy the machine, far less than the ten minutes of processor time it was given.
  const int status = WaitFor(helper, std::chrono::milliseconds(120000));
  if (status == -1) KillAndReap(helper);
  ::close(output);
  ASSERT_NE(status, -1) << "the helper was still running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == decoder::kOutOfTime);
  EXPECT_EQ(image::DescribeDecodeFailure(DecodeStatus::kOutOfTime, report, "hangs.png", DecodeLimits()),
            "The file is damaged: reading it took far longer than a picture of its size needs, so it was stopped.");
}

// Files of a few kilobytes that announce pictures of gigabytes: refused when beyond the size
// limits, or beyond the memory available; asked about (default no) when the whole program,
// helper included, would take more than half of it. Nothing is decoded before that.
TEST_F(HelperBoundsTest, SmallFilesThatAnnounceHugePicturesAreRefusedOrAskedAboutFirst) {
  WriteFile(folder / "65500.jpg", fixtures::JpegClaiming(folder / "scratch.jpg", 65500, 65500));
  WriteFile(folder / "26000.jpg", fixtures::JpegClaiming(folder / "scratch.jpg", 26000, 26000));
  WriteFile(folder / "canvas.webp", fixtures::AnimatedWebpCanvas(16383));
  WriteFile(folder / "20000.gif", fixtures::GifClaiming(20000, 20000));
  WriteFile(folder / "65535.gif", fixtures::GifClaiming(65535, 65535));
  ASSERT_LT(fixtures::ReadFile(folder / "canvas.webp").size(), 2000u);
  ASSERT_TRUE(fixtures::SaveWithDevil(folder / "photo.png", fixtures::Pattern(1000, 800)));
  struct Case {
    const char* name;
    uint64_t bytesPerPixel;
    uint64_t availableMB;
    bool answer;
    DecodeStatus expected;
    int questions;
  };
  const Case cases[] = {
      {"65500.jpg", 3, 22000, true, DecodeStatus::kTooLarge, 0},
      // 676 megapixels at 18 + 12 bytes: 20 GB of 22.
      {"26000.jpg", 18, 22000, false, DecodeStatus::kDeclined, 1},
      // 268 megapixels at 54 + 16 (+ opacity): 19 GB of 22.
      {"canvas.webp", 54, 22000, false, DecodeStatus::kDeclined, 1},
      {"canvas.webp", 54, 12000, true, DecodeStatus::kNoMemory, 0},
      {"65535.gif", 3, 22000, true, DecodeStatus::kTooLarge, 0},
      // 400 megapixels at 18 + 12 (+ opacity): 12 GB of 22.
      {"20000.gif", 18, 22000, false, DecodeStatus::kDeclined, 1},
      // 0.8 megapixels at 50 + 12 bytes: 50 MB.
      {"photo.png", 50, 60, true, DecodeStatus::kDecoded, 1},
      {"photo.png", 50, 60, false, DecodeStatus::kDeclined, 1},
      {"photo.png", 50, 45, true, DecodeStatus::kNoMemory, 0},
      {"photo.png", 50, 200, false, DecodeStatus::kDecoded, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.availableMB) + " MB");
    DecodeLimits limits;
    limits.bytesPerPixel = c.bytesPerPixel;
    limits.availableMemory = [&] { return c.availableMB * 1000 * 1000; };
    std::vector<std::string> asked;
    limits.confirmLargeImage = [&](uint64_t needed, uint64_t available) {
      asked.push_back(image::LargeImageQuestion(needed, available));
      EXPECT_GT(needed, available / 2);
      EXPECT_LE(needed, available);
      return c.answer;
    };
    EXPECT_EQ(Decode(c.name, limits), c.expected);
    EXPECT_EQ(int(asked.size()), c.questions);
    EXPECT_EQ(bool(decoded.bitmap), c.expected == DecodeStatus::kDecoded);
    if (c.expected == DecodeStatus::kNoMemory) {
      EXPECT_GT(report.neededBytes, report.availableBytes);
    }
    if (!asked.empty() && std::string(c.name) == "photo.png") {
      EXPECT_EQ(asked.front(), "This picture needs about 50 MB; 60 MB are available. Open it anyway?");
    }
  }
  EXPECT_EQ(image::LargeImageQuestion(uint64_t(19'300'000'000), uint64_t(22'000'000'000)),
            "This picture needs about 19 GB; 22 GB are available. Open it anyway?");
  EXPECT_TRUE(fixtures::NoChildrenLeft());
}

}  // namespace
