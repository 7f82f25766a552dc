#pragma once
// Writing a file so that it appears under its name whole or not at all. The bytes go first into
// an unnamed file of the target's folder (O_TMPFILE), which a killed process leaves nowhere and
// which is given the name only once it is complete and on disk; where the file system has no
// unnamed files, into a hidden file of a short name beside the target, renamed over it at the end.

#include <cstdio>
#include <functional>
#include <string>

namespace image {

struct ReplaceOptions {
  // A symbolic link at the name: true writes the file the link names, which it replaces, and the
  // link stays; false replaces the link itself, so nothing outside the name's folder changes.
  bool throughLinks = true;
  // False always takes the hidden named file, as on file systems without unnamed files.
  bool unnamed = true;
};

// The prefix of the hidden temporary names, short so that a name as long as the file system
// allows still has a temporary one.
inline constexpr const char* kTemporaryPrefix = ".meshmorph-";

// Writes the file at path: write puts the bytes into the stream; amend, when given, then changes
// the written file through the path it receives (not the final name; the stream is flushed); when
// amend returns false the file is written anew by write alone and amendSkipped is set. write may
// therefore be called twice. The file keeps the permissions and owner of the file it replaces, or
// gets those the umask gives a new file. False on failure, with error set to the errno of the
// first step that failed (0 when write failed without one); a failure leaves any file at the
// name as it was and no temporary file behind.
bool ReplaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                 const std::function<bool(const std::string&)>& amend, const ReplaceOptions& options, int& error,
                 bool* amendSkipped = nullptr);

}  // namespace image
