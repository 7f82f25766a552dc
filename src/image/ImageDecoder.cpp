#include "image/ImageDecoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "protocol/DecodeStream.h"

extern char** environ;

namespace image {
namespace {

using Clock = std::chrono::steady_clock;

// Ours, with the helper's C library told to put its large blocks on huge pages: a decoder
// fills a buffer or two of the photo's size at once, and with small pages the page faults
// take most of its time. Settings of the C library already given stay in front.
std::vector<std::string> HelperEnvironment() {
  constexpr const char* kTunables = "GLIBC_TUNABLES=";
  std::vector<std::string> environment;
  std::string tunables;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, kTunables, std::strlen(kTunables)) == 0) {
      tunables = std::string(*entry + std::strlen(kTunables)) + ":";
    } else {
      environment.emplace_back(*entry);
    }
  }
  environment.push_back(kTunables + tunables + "glibc.malloc.hugetlb=1");
  return environment;
}

// The helper process from spawn to reaping. Whatever path leaves the decoder, the helper is
// killed if it still runs and always reaped, so no zombie or stray decoder outlives a load.
class CHelperProcess {
 public:
  ~CHelperProcess() {
    if (readEnd >= 0) ::close(readEnd);
    Kill();
  }

  // Starts the helper on the file open as input; false with errno set when it cannot be.
  // budgetBytes is what the whole program may hold for the picture (0: no budget).
  bool Start(const std::string& helper, int input, const char* path, const DecodeLimits& limits, uint64_t budgetBytes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd = fds[0];
    // A larger pipe lets the helper hand over a photo in far fewer turns; the default is kept
    // when the system refuses.
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The helper gets nothing of ours but the pipe as its output: no terminal input, no
    // messages on our error stream, no other open descriptor.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Signal masks and ignored signals are inherited through exec; the helper starts clean.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The processor-time cap is the wall-clock limit rounded up: a helper that spins cannot
    // outlast it even if nobody is left to kill it.
    std::string limitText = std::to_string(limits.addressSpaceBytes);
    std::string secondsText = std::to_string(std::max(limits.timeoutMs, 0) / 1000 + 1);
    std::string parentText = std::to_string(::getpid());
    std::string pathText = path;
    std::string helperText = helper;
    std::string budgetText = std::to_string(budgetBytes);
    std::string bytesText = std::to_string(limits.bytesPerPixel);
    std::string opacityText = std::to_string(limits.opacityBytesPerPixel);
    std::string deepText = std::to_string(limits.deepBytesPerPixel);
    char* argv[] = {helperText.data(), limitText.data(),  secondsText.data(), parentText.data(), pathText.data(),
                    budgetText.data(), bytesText.data(), opacityText.data(),   deepText.data(),   nullptr};
    std::vector<std::string> environment = HelperEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int result = ::posix_spawn(&pid, helper.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);  // the helper's exit must bring end of file
    if (result != 0) {
      pid = -1;
      errno = result;
    }
    return result == 0;
  }

  // Asks whileWaiting, at most once a slice, whether to go on waiting.
  bool KeepWaiting(const DecodeLimits& limits) {
    if (!limits.whileWaiting) return true;
    const auto now = Clock::now();
    if (now < nextAsk) return true;
    const bool more = limits.whileWaiting();
    nextAsk = Clock::now() + std::chrono::milliseconds(std::max(limits.sliceMs, 1));
    return more;
  }

  enum class ReadResult { kDone, kEndOfFile, kTimedOut, kError, kCancelled };

  // Reads exactly bytes bytes, waiting no later than deadline.
  ReadResult Read(void* into, size_t bytes, Clock::time_point deadline, const DecodeLimits& limits) {
    auto* to = static_cast<char*>(into);
    while (bytes > 0) {
      const ReadResult ready = WaitReadable(deadline, limits);
      if (ready != ReadResult::kDone) return ready;
      const ssize_t got = ::read(readEnd, to, std::min<size_t>(bytes, size_t(1) << 30));
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got < 0) return ReadResult::kError;
      if (got == 0) return ReadResult::kEndOfFile;
      to += got;
      bytes -= size_t(got);
    }
    return ReadResult::kDone;
  }

  // How the helper ended, waiting for it no later than deadline; kTimedOut after killing it.
  DecodeStatus Finish(Clock::time_point deadline, const DecodeLimits& limits) {
    int status = 0;
    auto pause = std::chrono::microseconds(100);
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) {
        pid = -1;
        return DecodeStatus::kFailed;
      }
      if (Clock::now() >= deadline) {
        Kill();
        return DecodeStatus::kTimedOut;
      }
      if (!KeepWaiting(limits)) {
        Kill();
        return DecodeStatus::kCancelled;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    pid = -1;
    if (WIFSIGNALED(status)) return DecodeStatus::kCrashed;
    if (!WIFEXITED(status)) return DecodeStatus::kFailed;
    switch (WEXITSTATUS(status)) {
      case decoder::kDecoded: return DecodeStatus::kDecoded;
      case decoder::kNotImage: return DecodeStatus::kNotImage;
      case decoder::kTooLarge: return DecodeStatus::kTooLarge;
      case decoder::kTruncated: return DecodeStatus::kTruncated;
      case decoder::kBadMetadata: return DecodeStatus::kBadMetadata;
      case decoder::kOverBudget:
        overBudget = true;
        return DecodeStatus::kNoMemory;
      case decoder::kOutOfTime: return DecodeStatus::kOutOfTime;
      default: return DecodeStatus::kFailed;
    }
  }

  void Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
  }

 private:
  ReadResult WaitReadable(Clock::time_point deadline, const DecodeLimits& limits) {
    for (;;) {
      if (!KeepWaiting(limits)) return ReadResult::kCancelled;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return ReadResult::kTimedOut;
      const int64_t wait = limits.whileWaiting ? std::min<int64_t>(left, std::max(limits.sliceMs, 1)) : left;
      pollfd poller{readEnd, POLLIN, 0};
      const int ready = ::poll(&poller, 1, int(std::min<int64_t>(wait, 1 << 30)));
      if (ready > 0) return ReadResult::kDone;  // data, end of file or an error: read tells
      if (ready < 0 && errno != EINTR) return ReadResult::kError;
    }
  }

  pid_t pid = -1;
  int readEnd = -1;
  Clock::time_point nextAsk = Clock::now();

 public:
  bool overBudget = false;  // it stopped at the budget, having announced the size
};

std::string DirectoryOfExecutable() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (size_t(length) < buffer.size()) {
      buffer.resize(size_t(length));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const size_t slash = buffer.find_last_of('/');
  return slash == std::string::npos ? std::string() : buffer.substr(0, slash);
}

}  // namespace

uint64_t DefaultDecodeAddressSpace() {
  const uint64_t gib = uint64_t(1) << 30;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  const uint64_t half = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 2 : 8 * gib;
  return std::clamp(half, gib, 8 * gib);
}

std::string FindDecodeHelper() { return FindDecodeHelperFrom(DirectoryOfExecutable()); }

std::string FindDecodeHelperFrom(const std::string& directory) {
  if (directory.empty()) return {};
  for (const std::string& candidate : {directory + "/" + kDecodeHelperName,
                                       directory + "/../libexec/meshmorph/" + kDecodeHelperName}) {
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

uint64_t AvailableMemory() {
  std::FILE* info = std::fopen("/proc/meminfo", "re");
  if (!info) return 0;
  char line[256];
  uint64_t kib = 0;
  while (std::fgets(line, sizeof line, info)) {
    if (std::sscanf(line, "MemAvailable: %" SCNu64 " kB", &kib) == 1) break;
  }
  std::fclose(info);
  return kib * 1024;
}

namespace {

// Bytes as a person reads them: "17 GB", "640 MB".
std::string Amount(uint64_t bytes) {
  const double gb = double(bytes) / 1e9;
  char text[32];
  if (gb >= 10) {
    std::snprintf(text, sizeof text, "%.0f GB", gb);
  } else if (gb >= 1) {
    std::snprintf(text, sizeof text, "%.1f GB", gb);
  } else {
    std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / 1e6);
  }
  return text;
}

std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

bool FolderExists(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  struct stat info;
  return ::stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Image formats people meet that DevIL has no reader for: a file with one of these extensions
// is named as such instead of as "not an image".
constexpr const char* kUnreadableImageFormats[] = {"JXL", "SVG", "SVGZ", "CR2", "CR3", "NEF", "ARW", "DNG", "ORF", "RAF",
                                                   "RW2", "XCF", "KRA", "ORA", "EPS", "AI",  "JP2", "J2K", "QOI"};

}  // namespace

std::string LargeImageQuestion(uint64_t neededBytes, uint64_t availableBytes) {
  return "This picture needs about " + Amount(neededBytes) + "; " + Amount(availableBytes) +
         " are available. Open it anyway?";
}

std::string DescribeDecodeFailure(DecodeStatus status, const DecodeReport& report, const std::string& path,
                                  const DecodeLimits& limits) {
  const std::string size = std::to_string(report.width) + " \u00d7 " + std::to_string(report.height) + " pixels";
  switch (status) {
    case DecodeStatus::kDecoded:
    case DecodeStatus::kCancelled:
    case DecodeStatus::kDeclined:
      return {};
    case DecodeStatus::kOutOfTime:
      return "The file is damaged: reading it took far longer than a picture of its size needs, so it was stopped.";
    case DecodeStatus::kNoHelper:
      return std::string("The decode helper ") + kDecodeHelperName +
             " is missing: the program is not installed completely.";
    case DecodeStatus::kSpawnFailed:
      return std::string("The decode helper could not be started (") + std::strerror(report.error) +
             "): the program is not installed completely.";
    case DecodeStatus::kNotImage: {
      const std::string extension = Extension(path);
      for (const char* format : kUnreadableImageFormats) {
        if (extension == format) return extension + " images are in a format this program cannot read.";
      }
      return "The file is not an image file.";
    }
    case DecodeStatus::kFailed:
      return "The file is damaged: the decoder gave up on it.";
    case DecodeStatus::kCrashed:
      return "The file is damaged: the decoder crashed on it.";
    case DecodeStatus::kBadStream:
      return "The file is damaged: the decoder sent something other than the image it announced.";
    case DecodeStatus::kTruncated:
      return "The file is damaged: it ends before the pixels its header announces.";
    case DecodeStatus::kBadMetadata:
      return "The file is damaged: its camera data (EXIF, IPTC or XMP) or its colour profile cannot be read.";
    case DecodeStatus::kTimedOut:
    {
      const int seconds = (std::max(limits.timeoutMs, 0) + 999) / 1000;
      return "Reading the file took longer than " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
             ", so it was stopped.";
    }
    case DecodeStatus::kTooLarge:
    case DecodeStatus::kBadSize:
      return std::string("The image is too large") + (report.width > 0 ? " (" + size + ")" : "") +
             ": this program reads at most " + std::to_string(std::min<int64_t>(limits.maxSide, decoder::kMaxSide)) +
             " pixels a side and " + Amount(std::min<uint64_t>(limits.maxPixelBytes, decoder::kMaxPixels * 3)) +
             " of pixels (a 30000 \u00d7 30000 photo).";
    case DecodeStatus::kNoMemory:
      return size + " need about " + Amount(report.neededBytes) + "; " + Amount(report.availableBytes) +
             " are available.";
    case DecodeStatus::kNoAccess:
      if (report.error == EACCES || report.error == EPERM) return "You have no permission to read this file.";
      if (report.error == ENOENT || report.error == ENOTDIR) {
        return FolderExists(path) ? "The file does not exist." : "The folder does not exist.";
      }
      if (report.error == EISDIR) return "This is a folder, not an image file.";
      return std::string("The file could not be opened: ") + std::strerror(report.error) + ".";
  }
  return {};
}

namespace {

// One run of the helper with what the whole program may hold (0: no budget); a helper that
// stops at the budget is reported as kNoMemory with its figure in told.
DecodeStatus DecodeOnce(const std::string& helper, const char* path, const DecodeLimits& limits, uint64_t budgetBytes,
                        DecodedImage& image, DecodeReport& told, bool& overBudget) {
  told = {};
  overBudget = false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(limits.timeoutMs, 0));

  // Opened here, so that a missing or forbidden file is told apart from a damaged one, and the
  // helper itself never needs to open anything.
  const int input = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (input < 0) {
    told.error = errno;
    return DecodeStatus::kNoAccess;
  }
  struct stat info;
  if (::fstat(input, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(input);
    told.error = EISDIR;
    return DecodeStatus::kNoAccess;
  }
  ::fcntl(input, F_SETFL, ::fcntl(input, F_GETFL) & ~O_NONBLOCK);
  CHelperProcess process;
  const bool started = process.Start(helper, input, path, limits, budgetBytes);
  told.error = errno;
  ::close(input);
  if (!started) return DecodeStatus::kSpawnFailed;
  told.error = 0;

  // A helper that stops early tells by its exit how it ended; one that ends cleanly without
  // sending what it announced has sent a broken stream.
  const auto endedEarly = [&](CHelperProcess::ReadResult result) {
    if (result == CHelperProcess::ReadResult::kTimedOut) {
      process.Kill();
      return DecodeStatus::kTimedOut;
    }
    if (result == CHelperProcess::ReadResult::kCancelled) {
      process.Kill();
      return DecodeStatus::kCancelled;
    }
    if (result == CHelperProcess::ReadResult::kError) return DecodeStatus::kFailed;
    const DecodeStatus ended = process.Finish(deadline, limits);
    overBudget = process.overBudget && told.neededBytes > 0;
    return ended == DecodeStatus::kDecoded ? DecodeStatus::kBadStream : ended;
  };

  // The size may be announced before the stream's header, while the helper has decoded nothing.
  decoder::StreamHeader header;
  const auto magicRead = process.Read(header.magic, sizeof header.magic, deadline, limits);
  if (magicRead != CHelperProcess::ReadResult::kDone) return endedEarly(magicRead);
  uint64_t announcedBytes = 0;
  if (std::memcmp(header.magic, decoder::kAnnouncementMagic, sizeof header.magic) == 0) {
    decoder::SizeAnnouncement announcement;
    const size_t rest = sizeof announcement - sizeof announcement.magic;
    const auto announcementRead = process.Read(reinterpret_cast<char*>(&announcement) + sizeof announcement.magic,
                                               rest, deadline, limits);
    if (announcementRead != CHelperProcess::ReadResult::kDone) return endedEarly(announcementRead);
    told.width = announcement.width;
    told.height = announcement.height;
    told.neededBytes = announcedBytes = announcement.neededBytes;
    told.availableBytes = limits.availableMemory ? limits.availableMemory() : 0;
    const auto nextRead = process.Read(header.magic, sizeof header.magic, deadline, limits);
    if (nextRead != CHelperProcess::ReadResult::kDone) return endedEarly(nextRead);
  }
  const auto headerRead = process.Read(reinterpret_cast<char*>(&header) + sizeof header.magic,
                                       sizeof header - sizeof header.magic, deadline, limits);
  if (headerRead != CHelperProcess::ReadResult::kDone) return endedEarly(headerRead);
  if (std::memcmp(header.magic, decoder::kMagic, sizeof header.magic) != 0) return DecodeStatus::kBadStream;
  told.width = header.width;
  told.height = header.height;
  const int64_t maxSide = std::max<int64_t>(limits.maxSide, 0);
  if (header.width < 1 || header.height < 1 || header.width > maxSide || header.height > maxSide) {
    return DecodeStatus::kBadSize;
  }
  const uint64_t bytes = uint64_t(header.height) * uint64_t(platform::RowLength24(header.width));
  if (bytes > limits.maxPixelBytes) return DecodeStatus::kBadSize;
  if ((header.flags & ~(decoder::kHasAlpha | decoder::kFirstFrameOnly | decoder::kMetadataLeftOut |
                        decoder::kDeepSamples)) != 0 ||
      (header.sourceBitsPerChannel != 8 && header.sourceBitsPerChannel != 16) ||
      ((header.flags & decoder::kDeepSamples) != 0 && header.sourceBitsPerChannel != 16)) {
    return DecodeStatus::kBadStream;
  }
  const uint64_t metadataBytes =
      uint64_t(header.exifBytes) + header.iptcBytes + header.xmpBytes + header.iccBytes;
  if (metadataBytes > decoder::kMaxMetadataBytes) return DecodeStatus::kBadStream;
  const bool hasAlpha = (header.flags & decoder::kHasAlpha) != 0;
  const uint64_t alphaBytes = hasAlpha ? uint64_t(header.width) * header.height : 0;
  const bool deep = (header.flags & decoder::kDeepSamples) != 0;
  const uint64_t deepSamples = deep ? uint64_t(header.width) * header.height * (hasAlpha ? 4 : 3) : 0;
  // A few kilobytes of file can announce an image the machine cannot hold; the program would
  // only find out after swapping, or when the system ends it.
  if (limits.bytesPerPixel > 0 && limits.availableMemory) {
    told.neededBytes = std::max(announcedBytes, uint64_t(header.width) * header.height *
                                                    (limits.bytesPerPixel + (hasAlpha ? limits.opacityBytesPerPixel : 0) +
                                                     (deep ? limits.deepBytesPerPixel : 0)));
    told.availableBytes = limits.availableMemory();
    if (told.neededBytes > told.availableBytes) return DecodeStatus::kNoMemory;
  }

  DecodedImage received;
  CImageMetadata& metadata = received.metadata;
  metadata.exif.resize(header.exifBytes);
  metadata.iptc.resize(header.iptcBytes);
  metadata.xmp.resize(header.xmpBytes);
  metadata.icc.resize(header.iccBytes);
  // The blocks arrive in the order exif, iptc, xmp, icc.
  for (const auto& [into, size] : {std::pair<void*, size_t>{metadata.exif.data(), metadata.exif.size()},
                                   std::pair<void*, size_t>{metadata.iptc.data(), metadata.iptc.size()},
                                   std::pair<void*, size_t>{metadata.xmp.data(), metadata.xmp.size()},
                                   std::pair<void*, size_t>{metadata.icc.data(), metadata.icc.size()}}) {
    const auto blockRead = process.Read(into, size, deadline, limits);
    if (blockRead != CHelperProcess::ReadResult::kDone) return endedEarly(blockRead);
  }

  auto bitmap = platform::CDib::Create(platform::MakeHeader24(int32_t(header.width), int32_t(header.height)));
  if (!bitmap) {
    told.neededBytes = bytes;
    told.availableBytes = limits.availableMemory ? limits.availableMemory() : 0;
    return DecodeStatus::kNoMemory;
  }
  const auto pixelsRead = process.Read(bitmap->Bits(), size_t(bytes), deadline, limits);
  if (pixelsRead != CHelperProcess::ReadResult::kDone) return endedEarly(pixelsRead);
  if (hasAlpha) {
    received.alpha.resize(size_t(alphaBytes));
    const auto alphaRead = process.Read(received.alpha.data(), received.alpha.size(), deadline, limits);
    if (alphaRead != CHelperProcess::ReadResult::kDone) return endedEarly(alphaRead);
  }
  if (deep) {
    try {
      received.deep.resize(size_t(deepSamples));
    } catch (const std::bad_alloc&) {
      told.neededBytes = deepSamples * sizeof(uint16_t);
      told.availableBytes = limits.availableMemory ? limits.availableMemory() : 0;
      return DecodeStatus::kNoMemory;
    }
    const auto deepRead =
        process.Read(received.deep.data(), received.deep.size() * sizeof(uint16_t), deadline, limits);
    if (deepRead != CHelperProcess::ReadResult::kDone) return endedEarly(deepRead);
  }
  // Anything after the announced pixels means the header did not describe them.
  char extra;
  const auto tail = process.Read(&extra, 1, deadline, limits);
  if (tail == CHelperProcess::ReadResult::kDone) return DecodeStatus::kBadStream;
  if (tail != CHelperProcess::ReadResult::kEndOfFile) return endedEarly(tail);
  const DecodeStatus ended = process.Finish(deadline, limits);
  if (ended != DecodeStatus::kDecoded) return ended;
  // An alpha channel that is opaque everywhere changes nothing, so the picture carries none.
  const bool opaque = std::all_of(received.alpha.begin(), received.alpha.end(), [](uint8_t a) { return a == 255; });
  bool deepOpaque = true;
  for (size_t i = 3; hasAlpha && deepOpaque && i < received.deep.size(); i += 4) deepOpaque = received.deep[i] == 65535;
  if (opaque && deepOpaque) {
    received.alpha = {};
    if (hasAlpha && deep) {
      // Red, green and blue closed up in place.
      const size_t pixels = size_t(header.width) * header.height;
      for (size_t i = 0; i < pixels; ++i) {
        for (size_t c = 0; c < 3; ++c) received.deep[i * 3 + c] = received.deep[i * 4 + c];
      }
      received.deep.resize(pixels * 3);
    }
  }
  received.sourceBitsPerChannel = int(header.sourceBitsPerChannel);
  received.firstFrameOnly = (header.flags & decoder::kFirstFrameOnly) != 0;
  received.metadataLeftOut = (header.flags & decoder::kMetadataLeftOut) != 0;
  received.bitmap = std::move(bitmap);
  image = std::move(received);
  return DecodeStatus::kDecoded;
}

}  // namespace

DecodeStatus DecodeImageFile(const char* path, const DecodeLimits& limits, DecodedImage& image, DecodeReport* report) {
  image = DecodedImage();
  DecodeReport unused;
  DecodeReport& told = report ? *report : unused;
  told = {};
  if (!path || !*path) return DecodeStatus::kFailed;
  const std::string helper = limits.helperPath.empty() ? FindDecodeHelper() : limits.helperPath;
  if (helper.empty()) return DecodeStatus::kNoHelper;
  // The helper stops as soon as it knows the picture needs more than it may take, before it
  // allocates for it: at half the available memory when the person can be asked, so that the
  // machine keeps room for everything else, and at all of it otherwise or once they said yes.
  const bool counted = limits.bytesPerPixel > 0 && bool(limits.availableMemory);
  const uint64_t available = counted ? limits.availableMemory() : 0;
  const uint64_t budget = !counted ? 0 : std::max<uint64_t>(limits.confirmLargeImage ? available / 2 : available, 1);
  bool overBudget = false;
  const DecodeStatus first = DecodeOnce(helper, path, limits, budget, image, told, overBudget);
  if (!overBudget || !limits.confirmLargeImage || told.neededBytes > told.availableBytes) return first;
  if (!limits.confirmLargeImage(told.neededBytes, told.availableBytes)) return DecodeStatus::kDeclined;
  return DecodeOnce(helper, path, limits, std::max<uint64_t>(told.availableBytes, 1), image, told, overBudget);
}

}  // namespace image
