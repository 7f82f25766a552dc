// Writes one of the test fixtures to a path, for the end-to-end scripts that need a file the
// shell tools cannot make: fixture-writer hanging-png|srgb-profile|webp-bomb|
// jpeg-bomb-65500|jpeg-bomb-26000|gif-bomb-20000|half-height-ico <path>.
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <exception>
#include <string>

#include "ImageFileFixtures.h"

int main(int argc, char** argv) {
  const std::string kinds[] = {"hanging-png",     "srgb-profile",    "webp-bomb",      "jpeg-bomb-65500",
                               "jpeg-bomb-26000", "gif-bomb-20000", "half-height-ico"};
  if (argc != 3 || std::find(std::begin(kinds), std::end(kinds), argv[1]) == std::end(kinds)) {
    std::fprintf(stderr, "usage: %s <kind> <path>\n", argv[0]);
    return 2;
  }
  try {
    const std::string path = argv[2];
    // An ICC colour profile for a photo to carry; ImageMagick here has no profile of its own.
    if (std::strcmp(argv[1], "srgb-profile") == 0) {
      cmsHPROFILE srgb = cmsCreate_sRGBProfile();
      const bool saved = srgb && cmsSaveProfileToFile(srgb, path.c_str());
      if (srgb) cmsCloseProfile(srgb);
      return saved ? 0 : 1;
    }
    const std::string kind = argv[1];
    if (kind == "webp-bomb") {
      fixtures::WriteFile(path, fixtures::AnimatedWebpCanvas(16383));
      return 0;
    }
    if (kind.rfind("jpeg-bomb-", 0) == 0) {
      const int side = std::stoi(kind.substr(10));
      fixtures::WriteFile(path, fixtures::JpegClaiming(path + ".scratch.jpg", side, side));
      std::remove((path + ".scratch.jpg").c_str());
      return 0;
    }
    if (kind == "gif-bomb-20000") {
      fixtures::WriteFile(path, fixtures::GifClaiming(20000, 20000));
      return 0;
    }
    if (kind == "half-height-ico") {
      fixtures::WriteFile(path, fixtures::IcoWithHalfHeight(24));
      return 0;
    }
    // A larger claimed size gets the helper more processor time, enough for a person to cancel.
    fixtures::WriteFile(path, fixtures::HangingPng(path + ".scratch.png"));
    std::remove((path + ".scratch.png").c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
