/*
 * Starts one headless QApplication for the whole test process, writes small uncompressed 24-bit
 * BMP files from a colour function, and reads pixels back from the program's bitmaps. EnsureQt
 * must run before any window is made. It also installs the text renderer and the message queue,
 * once. WriteBmp stores bytes blue, green, red, and PixelOf reads them back in that order.
 */
#include "QtTestSupport.h"

#include <QApplication>
#include <fstream>
#include <vector>

#include "platform/qt/QtServices.h"

// fontconfig, under Qt's text, keeps a cache for the life of the process and never frees it;
// the leak checker of the sanitizer build is told that this one is the system library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace qttest {

void PrintTo(const Rgb& c, std::ostream* os) { *os << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

void EnsureQt(const char* programName) {
  // These statics make later calls return at once; the renderer lives for the process, so the
  // pointer handed to SetTextRenderer stays valid.
  static QApplication* application = nullptr;
  static platform::CQtTextRenderer text;
  if (application) return;
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // QApplication keeps argc and argv for its whole life, so they and the name behind argv[0] are
  // static.
  static int argc = 1;
  static std::string name;
  name = programName;
  static char* argv[] = {name.data(), nullptr};
  application = new QApplication(argc, argv);
  QApplication::setApplicationName("Meshmorph");
  platform::SetTextRenderer(&text);
  platform::ConnectMessageQueue();
}

void WriteBmp(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& colour) {
  // Each row is padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
  const int row = (width * 3 + 3) / 4 * 4;
  // 54 is the 14-byte file header plus the 40-byte info header; zero-filling leaves the padding
  // and compression at 0.
  std::vector<uint8_t> bytes(54 + size_t(row) * height, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, uint32_t(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, uint32_t(row * height));
  for (int y = 0; y < height; ++y) {
    // A positive height means the rows are stored bottom-up, so y = 0 goes into the last row.
    uint8_t* line = bytes.data() + 54 + size_t(height - 1 - y) * row;
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      line[x * 3] = uint8_t(c.b);
      line[x * 3 + 1] = uint8_t(c.g);
      line[x * 3 + 2] = uint8_t(c.r);
    }
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// For example, (1, 0) gives (10, 5, 43).
Rgb PatternColour(int x, int y) { return {(x * 7 + 3) % 256, (y * 11 + 5) % 256, (x * 3 + y * 5 + 40) % 256}; }

Rgb PixelOf(const platform::CDib& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Row(y) + x * 3;
  return {p[2], p[1], p[0]};
}

}  // namespace qttest
