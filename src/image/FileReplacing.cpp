#include "image/FileReplacing.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace image {
namespace {

// The permission bits a file created by fopen would get under the process's umask.
mode_t NewFileMode() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) mask = mode_t(value);
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

// The name a save really replaces: with throughLinks a symbolic link is followed, so the file
// it points to is written and the link stays a link; otherwise the name itself.
std::string ResolveTarget(const std::string& path, bool throughLinks) {
  struct stat info;
  if (!throughLinks || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The folder of a path with its trailing slash ("./" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// The path through which an open descriptor is reached again.
std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// A hidden name in folder that nothing has yet.
std::string RandomTemporaryName(const std::string& folder) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(std::rand());
  }
  std::string name = folder + kTemporaryPrefix;
  for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

// An unnamed file in folder, or -1 where the file system has none or it could not be named
// later (linkat reaches it through /proc).
int OpenUnnamed(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  if (::access(DescriptorPath(descriptor).c_str(), F_OK) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// Gives the complete unnamed file its name: linked in directly when the name is free, else
// linked under a temporary name that is then renamed over the name, which is atomic. False
// with errno set.
bool NameUnnamed(int descriptor, const std::string& folder, const std::string& target) {
  const std::string self = DescriptorPath(descriptor);
  struct stat existing;
  if (::lstat(target.c_str(), &existing) != 0) {
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = RandomTemporaryName(folder);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  }
  errno = EEXIST;
  return false;
}

// The new name must survive a power cut as well as the bytes: the folder is flushed too.
void SyncFolder(const std::string& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

bool CReplacingFile::Open(const std::string& path, const ReplaceOptions& options) {
  Discard();
  error = -1;
  target = ResolveTarget(path, options.throughLinks);
  folder = FolderOf(target);
  descriptor = options.unnamed ? OpenUnnamed(folder) : -1;
  unnamed = descriptor >= 0;
  if (!unnamed) {
    temporary = folder + kTemporaryPrefix + "XXXXXX";
    descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
      error = errno;
      temporary.clear();
      return false;
    }
  }
  struct stat existing;
  if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(descriptor, existing.st_mode & 07777);
    // Only possible for the owner or root; a file of someone else's simply becomes ours.
    [[maybe_unused]] const int owned = ::fchown(descriptor, existing.st_uid, existing.st_gid);
  } else if (!unnamed) {
    ::fchmod(descriptor, NewFileMode());  // the unnamed file got the umask's mode when created
  }
  file = ::fdopen(descriptor, "wb");
  if (!file) {
    error = errno;
    Discard();
    return false;
  }
  return true;
}

std::string CReplacingFile::WrittenPath() const { return unnamed ? DescriptorPath(descriptor) : temporary; }

void CReplacingFile::NoteFailure() {
  if (error < 0) error = errno;
}

bool CReplacingFile::Truncate() {
  if (!file) return false;
  std::rewind(file);
  if (::ftruncate(descriptor, 0) == 0) return true;
  NoteFailure();
  return false;
}

void CReplacingFile::Discard() {
  if (file) {
    std::fclose(file);
  } else if (descriptor >= 0) {
    ::close(descriptor);
  }
  if (!temporary.empty()) ::unlink(temporary.c_str());
  file = nullptr;
  descriptor = -1;
  temporary.clear();
}

bool CReplacingFile::Commit() {
  if (!file) return false;
  // The first step that fails names the cause.
  const auto step = [&](bool succeeded) {
    if (!succeeded) NoteFailure();
    return succeeded;
  };
  // Buffered bytes meet a full disk only here.
  bool written = step(std::fflush(file) == 0 && !std::ferror(file));
  // The name must not overtake the data.
  written = step(::fsync(descriptor) == 0) && written;
  if (unnamed) {
    // Named while still open, since /proc reaches it only through the descriptor; the bytes are
    // on disk already, so closing can no longer lose any.
    if (written) written = step(NameUnnamed(descriptor, folder, target));
    std::fclose(file);
  } else {
    written = step(std::fclose(file) == 0) && written;
    if (written) written = step(::rename(temporary.c_str(), target.c_str()) == 0);
  }
  file = nullptr;
  descriptor = -1;
  if (written) {
    temporary.clear();
    SyncFolder(folder);
    error = 0;
    return true;
  }
  Discard();
  return false;
}

bool ReplaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                 const std::function<bool(const std::string&)>& amend, const ReplaceOptions& options, int& error,
                 bool* amendSkipped) {
  if (amendSkipped) *amendSkipped = false;
  CReplacingFile replacing;
  if (!replacing.Open(path, options)) {
    error = replacing.Error();
    return false;
  }
  std::FILE* file = replacing.File();
  const auto writeAll = [&] {
    errno = 0;
    const bool written = write(file) && !std::ferror(file);
    if (!written) replacing.NoteFailure();
    // Buffered bytes meet a full disk only here.
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    if (!flushed) replacing.NoteFailure();
    return flushed && written;
  };
  bool written = writeAll();
  if (written && amend && !amend(replacing.WrittenPath())) {
    // What amend could not add is left out: the file is written again without it.
    if (amendSkipped) *amendSkipped = true;
    written = replacing.Truncate() && writeAll();
  }
  written = written && replacing.Commit();
  error = replacing.Error();
  return written;
}

}  // namespace image
