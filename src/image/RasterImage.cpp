/*
 * Keeps a 24-bit bitmap selected into a memory context made compatible with a window's, and
 * releases both in a fixed order. It also runs the file dialog that records the chosen directory,
 * file name and path list. Every failure after AdoptBitmap's first checks ends in ReleaseBitmap,
 * which sets width, height and description back to zero.
 */
#include "image/RasterImage.h"

#include <cstring>
#include <string>
#include <utility>

#include "image/Paths.h"
#include "platform/Services.h"

namespace image {

CRasterImage::CRasterImage() {
  const std::string current = platform::CurrentDirectory();
  directory.Assign(current.c_str());
  TrimSeparators(directory.text, true);
  if (directory.IsEmpty() && !current.empty()) directory.Assign("/");  // the root stays the root
}

CRasterImage::~CRasterImage() {
  ReleaseBitmap();
  chosenFiles.t_DeleteList();
  directory.Free();
  fileName.Free();
}

bool CRasterImage::CreateBitmap(const platform::CDrawContext* context, int32_t newWidth, int32_t newHeight) {
  // Only a height of zero is refused; a negative height is let through.
  if (!context || newWidth < 1 || newHeight == 0) return false;
  if (valid && newWidth == width && newHeight == height) return true;
  ReleaseBitmap();
  // The platform hands out zero-filled pixels.
  return AdoptBitmap(context, platform::CDib::Create(platform::MakeHeader24(newWidth, newHeight)));
}

bool CRasterImage::AdoptBitmap(const platform::CDrawContext* context, std::unique_ptr<platform::CDib> newBitmap) {
  if (!context || !newBitmap) return false;
  ReleaseBitmap();
  bitmap = std::move(newBitmap);
  bitmap->Describe(description);
  if (description.bits) dc = context->CreateCompatible();
  if (dc) previousObject = dc->SelectBitmap(bitmap.get());
  // valid requires bits, a context and a successful selection; the previous object returned by
  // SelectBitmap stands for that success.
  valid = previousObject != nullptr;
  if (!valid) {
    ReleaseBitmap();
    return false;
  }
  width = description.width;
  height = description.header.height;
  return true;
}

void CRasterImage::ReleaseBitmap() {
  // The previous object is put back before the context and the bitmap are destroyed, so the bitmap
  // is no longer selected when it is freed.
  if (dc && previousObject) dc->SelectBitmap(previousObject);
  previousObject = nullptr;
  dc.reset();
  valid = false;
  bitmap.reset();
  alpha.clear();
  // shrink_to_fit returns the opacity buffer's memory, not just its length.
  alpha.shrink_to_fit();
  width = height = 0;
  description = platform::BitmapDescription();
}

bool CRasterImage::ChooseFile(bool open, const char* defaultExtension, const char* filter, size_t filterIndex) {
  platform::FileDialogRequest request;
  request.open = open;
  request.defaultExtension = defaultExtension ? defaultExtension : "";
  request.filter = filter && *filter ? filter : kAllFilesFilter;
  request.initialDirectory = directory.text ? directory.text : "";
  request.initialFileName = fileName.text ? fileName.text : "";
  request.overwritePrompt = true;
  request.filterIndex = filterIndex;
  const auto paths = platform::Services().RunFileDialog(request);
  if (!paths || paths->empty()) return false;
  for (const std::string& path : *paths) {
    CGrowString chosen(path.c_str());
    // A path already in the list is not added again.
    if (chosenFiles.Find(chosen) < 0) chosenFiles.Append(chosen);
  }
  if (!chosenFiles.tail) return false;  // the one path could not be stored
  // The list's tail is the last path appended; when the dialog's path was already listed, that may
  // be an earlier one.
  const char* last = chosenFiles.tail->value.text;
  directory = DirectoryOf(last);
  platform::SetCurrentDirectory(directory.text ? directory.text : "");
  fileName.Assign(last);
  return true;
}

}  // namespace image
