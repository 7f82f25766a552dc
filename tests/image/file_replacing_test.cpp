// Writing a file so that it appears whole or not at all: through an unnamed file where the file
// system has them and a short hidden name elsewhere, with long names, symbolic links, a process
// killed mid-write, a failing writer and an amendment that fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ImageFileFixtures.h"
#include "image/FileReplacing.h"

namespace {

using fixtures::CTempDir;
using fixtures::ReadFile;
using fixtures::WriteFile;
using image::ReplaceFile;
using image::ReplaceOptions;

// Whether the folder's file system makes unnamed files; where it does not, the unnamed way is
// not taken and tests of it have nothing to check.
bool HasUnnamedFiles(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  ::close(descriptor);
  return true;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::function<bool(std::FILE*)> Writing(const std::string& bytes) {
  return [bytes](std::FILE* file) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); };
}

class FileReplacingTest : public ::testing::TestWithParam<bool> {
 protected:
  ReplaceOptions Options(bool throughLinks = true) const { return ReplaceOptions{throughLinks, GetParam()}; }
  bool Replace(const std::string& path, const std::string& bytes, const ReplaceOptions& options) {
    return ReplaceFile(path, Writing(bytes), {}, options, error);
  }
  void SetUp() override {
    if (GetParam() && !HasUnnamedFiles(folder.path)) GTEST_SKIP() << "no unnamed files on this file system";
  }

  CTempDir folder;
  int error = -1;
};

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, FileReplacingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(FileReplacingTest, NewAndReplacedFilesOfEveryNameLengthAppearWhole) {
  // 255 bytes is the longest name ext4, XFS and Btrfs take.
  for (const size_t length : {size_t(5), size_t(250), size_t(255)}) {
    const std::string name = std::string(length - 4, 'n') + ".png";
    SCOPED_TRACE(length);
    ASSERT_TRUE(Replace(folder / name, "first", Options())) << std::strerror(error);
    EXPECT_EQ(ReadFile(folder / name), "first");
    ASSERT_TRUE(Replace(folder / name, "second, longer", Options())) << std::strerror(error);
    EXPECT_EQ(ReadFile(folder / name), "second, longer");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name}) << "no temporary file is left";
    std::filesystem::remove(folder / name);
  }
}

TEST_P(FileReplacingTest, NothingBearsANameWhileTheBytesAreWritten) {
  WriteFile(folder / "photo.png", "old");
  std::vector<std::string> during;
  const auto write = [&](std::FILE* file) {
    during = folder.Names();
    return std::fputs("new", file) >= 0;
  };
  ASSERT_TRUE(ReplaceFile(folder / "photo.png", write, {}, Options(), error));
  EXPECT_EQ(ReadFile(folder / "photo.png"), "new");
  if (GetParam()) {
    EXPECT_EQ(during, std::vector<std::string>{"photo.png"}) << "the unnamed file has no name until it is complete";
  } else {
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].rfind(image::kTemporaryPrefix, 0), 0u) << during[0];
  }
}

TEST_P(FileReplacingTest, PermissionsOfTheReplacedFileAndOfTheUmaskAreKept) {
  WriteFile(folder / "private.png", "old");
  ASSERT_EQ(::chmod((folder / "private.png").c_str(), 0640), 0);
  ASSERT_TRUE(Replace(folder / "private.png", "new", Options()));
  struct stat info;
  ASSERT_EQ(::stat((folder / "private.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  const mode_t previousMask = ::umask(077);
  const bool written = Replace(folder / "new.png", "new", Options());
  ::umask(previousMask);
  ASSERT_TRUE(written);
  ASSERT_EQ(::stat((folder / "new.png").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_P(FileReplacingTest, SymbolicLinkIsWrittenThroughOrReplacedAsAsked) {
  std::filesystem::create_directories(folder / "outside");
  std::filesystem::create_directories(folder / "out");
  WriteFile(folder / "outside/precious.png", "precious");
  std::filesystem::create_symlink("../outside/precious.png", folder / "out/link.png");
  // Replaced: the link becomes the new file; what it named is untouched.
  ASSERT_TRUE(Replace(folder / "out/link.png", "result", Options(false)));
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "out/link.png"));
  EXPECT_EQ(ReadFile(folder / "out/link.png"), "result");
  EXPECT_EQ(ReadFile(folder / "outside/precious.png"), "precious");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out", "outside"}));
  // A link that names nothing is replaced as well.
  std::filesystem::create_symlink("../outside/nothing.png", folder / "out/dangling.png");
  ASSERT_TRUE(Replace(folder / "out/dangling.png", "result", Options(false)));
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "out/dangling.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "outside/nothing.png"));
  // Written through: the file it names gets the bytes and the link stays.
  std::filesystem::create_symlink("../outside/precious.png", folder / "out/through.png");
  ASSERT_TRUE(Replace(folder / "out/through.png", "edited", Options(true)));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "out/through.png"));
  EXPECT_EQ(ReadFile(folder / "outside/precious.png"), "edited");
  const std::vector<std::string> out{"dangling.png", "link.png", "through.png"};
  EXPECT_EQ(NamesIn(folder / "out"), out);
  EXPECT_EQ(NamesIn(folder / "outside"), std::vector<std::string>{"precious.png"});
}

TEST_P(FileReplacingTest, FailedWriteLeavesTheOldFileAndNoOther) {
  WriteFile(folder / "photo.png", "old");
  errno = 0;
  const auto failing = [](std::FILE* file) {
    std::fputs("half", file);
    errno = 0;  // an encoder that gives up says nothing about the disk
    return false;
  };
  EXPECT_FALSE(ReplaceFile(folder / "photo.png", failing, {}, Options(), error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadFile(folder / "photo.png"), "old");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"photo.png"});
  EXPECT_FALSE(Replace(folder / "no folder/photo.png", "new", Options()));
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"photo.png"});
}

TEST_P(FileReplacingTest, AmendmentChangesTheFileOrIsLeftOut) {
  // It reaches the written file by the path it gets, as exiv2 does.
  const auto appending = [](const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    const bool added = file && std::fputs(" amended", file) >= 0;
    return file && std::fclose(file) == 0 && added;
  };
  bool skipped = true;
  ASSERT_TRUE(ReplaceFile(folder / "photo.png", Writing("bytes"), appending, Options(), error, &skipped));
  EXPECT_EQ(ReadFile(folder / "photo.png"), "bytes amended");
  EXPECT_FALSE(skipped);
  // One that spoils the file and then fails: the file is written again without it.
  const auto spoiling = [](const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) std::fputs("spoilt", file), std::fclose(file);
    return false;
  };
  ASSERT_TRUE(ReplaceFile(folder / "photo.png", Writing("other bytes"), spoiling, Options(), error, &skipped));
  EXPECT_EQ(ReadFile(folder / "photo.png"), "other bytes");
  EXPECT_TRUE(skipped);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"photo.png"});
}

// A save killed while it writes, as by a crash or the end of a session, leaves the folder as it
// was: the old file whole and nothing else.
TEST(FileReplacingKillTest, KilledWriteLeavesNothingBehind) {
  CTempDir folder;
  if (!HasUnnamedFiles(folder.path)) GTEST_SKIP() << "no unnamed files on this file system";
  const std::string name = std::string(246, 'k') + ".png";
  WriteFile(folder / name, "old");
  for (const bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
    const std::string target = replacing ? folder / name : folder / "new.png";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      const auto stuck = [&](std::FILE* file) {
        const std::string megabyte(1 << 20, 'x');
        std::fwrite(megabyte.data(), 1, megabyte.size(), file);
        std::fflush(file);
        [[maybe_unused]] const ssize_t told = ::write(ready[1], "w", 1);
        for (;;) ::pause();
        return true;
      };
      int error = 0;
      ReplaceFile(target, stuck, {}, ReplaceOptions{}, error);
      ::_exit(0);
    }
    ::close(ready[1]);
    char told = 0;
    ASSERT_EQ(::read(ready[0], &told, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
    EXPECT_EQ(ReadFile(folder / name), "old");
  }
}

}  // namespace
