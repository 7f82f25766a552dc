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
#include <cstring>
#include <thread>

#include "decoder/DecodeStream.h"

extern char** environ;

namespace image {
namespace {

using Clock = std::chrono::steady_clock;

// The helper process from spawn to reaping. Whatever path leaves the decoder, the helper is
// killed if it still runs and always reaped, so no zombie or stray decoder outlives a load.
class CHelperProcess {
 public:
  ~CHelperProcess() {
    if (readEnd >= 0) ::close(readEnd);
    Kill();
  }

  bool Start(const std::string& helper, const char* path, uint64_t addressSpace) {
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
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Signal masks and ignored signals are inherited through exec; the helper starts clean.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string limitText = std::to_string(addressSpace);
    std::string pathText = path;
    std::string helperText = helper;
    char* argv[] = {helperText.data(), limitText.data(), pathText.data(), nullptr};
    const int result = ::posix_spawn(&pid, helper.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);  // the helper's exit must bring end of file
    if (result != 0) pid = -1;
    return result == 0;
  }

  enum class ReadResult { kDone, kEndOfFile, kTimedOut, kError };

  // Reads exactly bytes bytes, waiting no later than deadline.
  ReadResult Read(void* into, size_t bytes, Clock::time_point deadline) {
    auto* to = static_cast<char*>(into);
    while (bytes > 0) {
      const ReadResult ready = WaitReadable(deadline);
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
  DecodeStatus Finish(Clock::time_point deadline) {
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
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    pid = -1;
    if (WIFSIGNALED(status)) return DecodeStatus::kCrashed;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != decoder::kDecoded) return DecodeStatus::kFailed;
    return DecodeStatus::kDecoded;
  }

  void Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
  }

 private:
  ReadResult WaitReadable(Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return ReadResult::kTimedOut;
      pollfd poller{readEnd, POLLIN, 0};
      const int ready = ::poll(&poller, 1, int(std::min<int64_t>(left, 1 << 30)));
      if (ready > 0) return ReadResult::kDone;  // data, end of file or an error: read tells
      if (ready < 0 && errno != EINTR) return ReadResult::kError;
    }
  }

  pid_t pid = -1;
  int readEnd = -1;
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

DecodeStatus DecodeImageFile(const char* path, const DecodeLimits& limits, std::unique_ptr<platform::CDib>& image) {
  image.reset();
  if (!path || !*path) return DecodeStatus::kFailed;
  const std::string helper = limits.helperPath.empty() ? FindDecodeHelper() : limits.helperPath;
  if (helper.empty()) return DecodeStatus::kNoHelper;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(limits.timeoutMs, 0));

  CHelperProcess process;
  if (!process.Start(helper, path, limits.addressSpaceBytes)) return DecodeStatus::kSpawnFailed;

  // A helper that stops early tells by its exit how it ended; one that ends cleanly without
  // sending what it announced has sent a broken stream.
  const auto endedEarly = [&](CHelperProcess::ReadResult result) {
    if (result == CHelperProcess::ReadResult::kTimedOut) {
      process.Kill();
      return DecodeStatus::kTimedOut;
    }
    if (result == CHelperProcess::ReadResult::kError) return DecodeStatus::kFailed;
    const DecodeStatus ended = process.Finish(deadline);
    return ended == DecodeStatus::kDecoded ? DecodeStatus::kBadStream : ended;
  };

  decoder::StreamHeader header;
  const auto headerRead = process.Read(&header, sizeof header, deadline);
  if (headerRead != CHelperProcess::ReadResult::kDone) return endedEarly(headerRead);
  if (std::memcmp(header.magic, decoder::kMagic, sizeof header.magic) != 0) return DecodeStatus::kBadStream;
  const int64_t maxSide = std::max<int64_t>(limits.maxSide, 0);
  if (header.width < 1 || header.height < 1 || header.width > maxSide || header.height > maxSide) {
    return DecodeStatus::kBadSize;
  }
  const uint64_t bytes = uint64_t(header.height) * uint64_t(platform::RowLength24(header.width));
  if (bytes > limits.maxPixelBytes) return DecodeStatus::kBadSize;

  auto bitmap = platform::CDib::Create(platform::MakeHeader24(int32_t(header.width), int32_t(header.height)));
  if (!bitmap) return DecodeStatus::kNoMemory;
  const auto pixelsRead = process.Read(bitmap->Bits(), size_t(bytes), deadline);
  if (pixelsRead != CHelperProcess::ReadResult::kDone) return endedEarly(pixelsRead);
  // Anything after the announced pixels means the header did not describe them.
  char extra;
  const auto tail = process.Read(&extra, 1, deadline);
  if (tail == CHelperProcess::ReadResult::kDone) return DecodeStatus::kBadStream;
  if (tail != CHelperProcess::ReadResult::kEndOfFile) return endedEarly(tail);
  const DecodeStatus ended = process.Finish(deadline);
  if (ended != DecodeStatus::kDecoded) return ended;
  image = std::move(bitmap);
  return DecodeStatus::kDecoded;
}

}  // namespace image
