// Reading image files into a raster and writing a raster to a file: PNG through libpng, the
// other formats through DevIL.

#include <IL/il.h>
#include <IL/ilu.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "image/ImageDecoder.h"
#include "image/Paths.h"
#include "image/PngWriter.h"
#include "image/RasterImage.h"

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

// The file a save really replaces: a symbolic link is followed, so the file it points to is
// written and the link stays a link.
std::string ResolveTarget(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// DevIL keeps its error stack across ilShutDown, so errors of an earlier operation would
// otherwise be taken for errors of this one.
void ClearDevilErrors() {
  while (ilGetError() != IL_NO_ERROR) {
  }
}

// The raster's image as a bound DevIL image: bottom-up rows, blue-green-red, without padding.
bool BindRaster(const CRasterImage& raster) {
  const platform::CDib* bitmap = raster.bitmap.get();
  if (!bitmap || !bitmap->Bits()) return false;
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  if (!ilTexImage(ILuint(width), ILuint(height), 1, 3, IL_BGR, IL_UNSIGNED_BYTE, nullptr)) return false;
  ilRegisterOrigin(IL_ORIGIN_LOWER_LEFT);
  ILubyte* data = ilGetData();
  if (!data) return false;
  const size_t packed = size_t(width) * 3;
  for (int32_t y = 0; y < height; ++y) std::memcpy(data + size_t(height - 1 - y) * packed, bitmap->Row(y), packed);
  return true;
}

// The sentence for a failed write, from the errno of the step that failed.
std::string WriteProblem(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return "You have no permission to write in this folder.";
    case ENOENT:
    case ENOTDIR:
      return "The folder does not exist.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "The disk is full.";
    case 0:
      return "The image could not be encoded in this format.";
    default:
      return std::string("The file could not be written: ") + std::strerror(error) + ".";
  }
}

// The sentence for a name whose extension names no format that can be written.
std::string UnknownFormat(const std::string& path) {
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  const bool named = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (named ? "Files ending in \"" + path.substr(dot) + "\" cannot be written"
                : std::string("A name without extension names no format")) +
         ": end the name in .bmp, .jpg or .png.";
}

// The raster's rows as libpng takes them, top row first, without padding.
PngPicture PngOfRaster(const platform::CDib& bitmap) {
  PngPicture picture;
  picture.width = bitmap.Width();
  picture.height = bitmap.Height();
  picture.order = PngPixelOrder::kBgr;
  picture.row = [&bitmap](int32_t y) -> const uint8_t* { return bitmap.Row(y); };
  return picture;
}

// Has encode write the file to path. It is written into a new file beside the target, which
// replaces the target only once it is complete and on disk, so an encoder error or a full disk
// leaves the old file as it was. On failure problem says why.
bool WriteReplacing(const std::string& path, const std::function<bool(std::FILE*)>& encode, std::string& problem) {
  const std::string target = ResolveTarget(path);
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = folder + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    problem = WriteProblem(errno);
    return false;
  }

  struct stat existing;
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(descriptor, existing.st_mode & 07777);
    // Only possible for the owner or root; a file of someone else's simply becomes ours.
    [[maybe_unused]] const int owned = ::fchown(descriptor, existing.st_uid, existing.st_gid);
  } else {
    ::fchmod(descriptor, NewFileMode());
  }
  FILE* file = ::fdopen(descriptor, "wb");
  if (!file) {
    problem = WriteProblem(errno);
    ::close(descriptor);
    ::unlink(temporary.c_str());
    return false;
  }
  // The first step that fails names the cause.
  int error = -1;
  const auto step = [&](bool succeeded) {
    if (!succeeded && error < 0) error = errno;
    return succeeded;
  };
  errno = 0;
  bool written = step(encode(file) && !std::ferror(file));
  // Buffered bytes meet a full disk only here, and the rename must not overtake the data.
  written = step(std::fflush(file) == 0 && !std::ferror(file)) && written;
  written = step(::fsync(::fileno(file)) == 0) && written;
  written = step(std::fclose(file) == 0) && written;
  if (written && step(::rename(temporary.c_str(), target.c_str()) == 0)) return true;
  problem = WriteProblem(std::max(error, 0));
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace

bool CRasterImage::LoadFile(const char* path, const platform::CDrawContext* window) {
  if (!path || !*path) {
    chosenFiles.t_DeleteList();
    if (!ChooseFile(true, kDefaultExtension, kOpenFilter)) return false;
    path = chosenFiles[0].text;
  }
  problem.clear();
  // The decoded image stays apart until it is whole, so a failed load leaves the raster as
  // it was.
  DecodedImage decoded;
  DecodeReport report;
  const DecodeStatus status = DecodeImageFile(path, decodeLimits, decoded, &report);
  if (status != DecodeStatus::kDecoded) {
    problem = DescribeDecodeFailure(status, report, path, decodeLimits);
    return false;
  }
  if (!CreateBitmap(window, decoded.bitmap->Width(), decoded.bitmap->Height())) {
    problem = window ? "There is not enough memory for the picture." : "There is no window to show the picture in.";
    return false;
  }
  const int64_t rows = description.header.height < 0 ? -int64_t(description.header.height) : description.header.height;
  std::memcpy(description.bits, decoded.bitmap->Bits(), size_t(rows * platform::RowLength24(description.header.width)));
  alpha = std::move(decoded.alpha);
  sourceBitsPerChannel = decoded.sourceBitsPerChannel;
  metadata = std::move(decoded.metadata);
  return true;
}

bool CRasterImage::SaveFile(const char* path, int quality) {
  problem.clear();
  if (!valid) return false;
  if (!path || !*path) {
    chosenFiles.t_DeleteList();
    // The dialog shows the last name without its extension, so its default extension applies.
    ReplaceExtension(fileName, "");
    if (!ChooseFile(false, kDefaultExtension, kSaveFilter)) return false;
    path = chosenFiles[0].text;
  }
  const std::string target = path;
  bool result = false;
  std::string why;
  const auto encodeAndWrite = [&] {
    const ILenum type = ilTypeFromExt(target.c_str());
    if (type == IL_TYPE_UNKNOWN) {
      why = UnknownFormat(target);
      return;
    }
    // PNG goes through libpng, whose compression can be chosen; DevIL writes the rest.
    if (type == IL_PNG) {
      if (!bitmap || !bitmap->Bits()) {
        why = "There is not enough memory to encode the picture.";
        return;
      }
      const PngPicture picture = PngOfRaster(*bitmap);
      result = WriteReplacing(target, [&](std::FILE* file) { return WritePng(file, picture); }, why);
      return;
    }
    // DevIL's state is the process's: saves from several threads take turns.
    static std::mutex devil;
    const std::lock_guard<std::mutex> turn(devil);
    ilInit();
    iluInit();
    ClearDevilErrors();
    ilEnable(IL_FILE_OVERWRITE);  // the dialog has already asked before replacing a file
    ilHint(IL_COMPRESSION_HINT, IL_USE_COMPRESSION);
    ilSetInteger(IL_JPG_QUALITY, quality);
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    const bool bound = BindRaster(*this);
    if (!bound) why = "There is not enough memory to encode the picture.";
    const auto encode = [type](std::FILE* file) { return ilSaveF(type, file) != 0 && ilGetError() == IL_NO_ERROR; };
    result = bound && WriteReplacing(target, encode, why);
    ilDeleteImages(1, &name);
    ClearDevilErrors();
    ilShutDown();
  };
  if (whileWriting) {
    std::future<void> writing = std::async(std::launch::async, encodeAndWrite);
    while (writing.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) whileWriting();
    writing.get();
  } else {
    encodeAndWrite();
  }
  problem = why;
  struct stat written;
  savedBytes = result && ::stat(target.c_str(), &written) == 0 ? uint64_t(written.st_size) : 0;
  return result;
}

}  // namespace image
