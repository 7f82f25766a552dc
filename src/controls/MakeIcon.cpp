// Writes the application icon as <folder>/<size>x<size>/apps/meshmorph.png for each size
// given, the layout of the desktop's icon theme folders.

#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/Pictures.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s folder size...\n", argv[0]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "%s: not an icon size: %s\n", argv[0], argv[i]);
      return 2;
    }
    const QString folder = QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    if (!QDir().mkpath(folder) || !controls::ApplicationIcon(size).save(folder + "/meshmorph.png", "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(folder + "/meshmorph.png"));
      return 1;
    }
  }
  return 0;
}
