/*
 * Copies a square window of each colour record, magnified by pixel repetition, into one white RGB
 * strip and saves it through DevIL.
 */
#include "GuidePicture.h"

#include <IL/il.h>

namespace bench {

bool WritePanels(const char* path, const std::vector<const image::CImageRecord*>& panels, int32_t left, int32_t top,
                 int32_t side, int32_t zoom, int32_t gap) {
  const int32_t shown = side * zoom, count = int32_t(panels.size());
  // Each panel takes side times zoom columns, and gap columns separate neighbouring panels.
  const int32_t outWidth = count * shown + (count - 1) * gap, outHeight = shown;
  // Every byte starts at 255, so the gaps stay white.
  std::vector<uint8_t> rgb(size_t(outWidth) * size_t(outHeight) * 3, 255);
  for (int32_t p = 0; p < count; ++p) {
    const image::CSamplePlane<float>* from[3] = {&panels[size_t(p)]->red, &panels[size_t(p)]->green,
                                                 &panels[size_t(p)]->blue};
    for (int32_t y = 0; y < shown; ++y)
      for (int32_t x = 0; x < shown; ++x)
        for (int c = 0; c < 3; ++c)
          rgb[(size_t(y) * size_t(outWidth) + size_t(p * (shown + gap) + x)) * 3 + size_t(c)] =
              uint8_t(from[c]->data[left + x / zoom][top + y / zoom]);
  }
  ilInit();
  ILuint name = 0;
  ilGenImages(1, &name);
  ilBindImage(name);
  ilEnable(IL_ORIGIN_SET);
  ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
  ilEnable(IL_FILE_OVERWRITE);
  // The save runs only if the image was set up, and the image is deleted whether or not it
  // succeeded.
  const bool saved =
      ilTexImage(ILuint(outWidth), ILuint(outHeight), 1, 3, IL_RGB, IL_UNSIGNED_BYTE, rgb.data()) && ilSaveImage(path);
  ilDeleteImages(1, &name);
  return saved;
}

}  // namespace bench
