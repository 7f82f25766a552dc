// Writes one of the test fixtures to a path, for the end-to-end scripts that need a file the
// shell tools cannot make: fixture-writer hanging-png|srgb-profile <path>.
#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "ImageFileFixtures.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "hanging-png") != 0 && std::strcmp(argv[1], "srgb-profile") != 0)) {
    std::fprintf(stderr, "usage: %s hanging-png|srgb-profile <path>\n", argv[0]);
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
    fixtures::WriteFile(path, fixtures::HangingPng(path + ".scratch.png"));
    std::remove((path + ".scratch.png").c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
