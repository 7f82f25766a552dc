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

// The sentence for the person of a failed write, from the errno of the step that failed (0: the
// encoder failed without one).
std::string WriteProblem(int error);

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

// The same replacement held open for a writer that puts its bytes out over time (an animation,
// frame by frame): Open makes the file, File takes the bytes, Commit gives it the name. Until
// Commit succeeds nothing bears the name, and a file dropped uncommitted (Discard or the
// destructor) leaves nothing behind.
class CReplacingFile {
 public:
  CReplacingFile() = default;
  CReplacingFile(const CReplacingFile&) = delete;
  CReplacingFile& operator=(const CReplacingFile&) = delete;
  ~CReplacingFile() { Discard(); }

  // False with Error set when the file cannot be made.
  bool Open(const std::string& path, const ReplaceOptions& options);
  // The stream of the open file; null when none is open.
  std::FILE* File() const { return file; }
  // The path through which the open file is reached until it is named.
  std::string WrittenPath() const;
  // Empties the open file for the bytes to be written anew.
  bool Truncate();
  // Flushes the bytes to disk and gives the file its name, which it replaces. False with Error
  // set when a step fails; the file is then discarded.
  bool Commit();
  // Drops the open file; nothing is named.
  void Discard();
  // The errno of the first step that failed, 0 when none failed or a failure set none.
  int Error() const { return error < 0 ? 0 : error; }
  // Notes a failure of the bytes' own writing, with errno's cause when it has one.
  void NoteFailure();

 private:
  std::string target;
  std::string folder;
  std::string temporary;
  int descriptor = -1;
  bool unnamed = false;
  std::FILE* file = nullptr;
  int error = -1;
};

}  // namespace image
