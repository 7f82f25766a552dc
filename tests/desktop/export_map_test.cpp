// meshmorph --export-map run as a person runs it, without a display: a rest lattice gives the
// identity map, a pulled one the points its cells sample, and what cannot be used is refused
// with a sentence and the exit status.

#include <sys/wait.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SampleDeformations.h"
#include "deform/Deformation.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string output;
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs meshmorph beside this test with the arguments and no display; standard error with
// standard output.
ProgramRun Meshmorph(const std::vector<std::string>& arguments) {
  std::error_code failed;
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                        Quote(fs::read_symlink("/proc/self/exe", failed).parent_path().string() + "/meshmorph");
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " 2>&1";
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The R and G channels of an OpenEXR file, rows top to bottom; empty when it cannot be read.
struct Map {
  int width = 0, height = 0;
  std::vector<float> s, t;
  float S(int x, int y) const { return s[size_t(y) * size_t(width) + size_t(x)]; }
  float T(int x, int y) const { return t[size_t(y) * size_t(width) + size_t(x)]; }
};
Map ReadMap(const std::string& path) {
  Map map;
  try {
    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    map.width = window.max.x - window.min.x + 1;
    map.height = window.max.y - window.min.y + 1;
    map.s.assign(size_t(map.width) * size_t(map.height), -1.0f);
    map.t = map.s;
    const ptrdiff_t origin = ptrdiff_t(window.min.y) * map.width + window.min.x;
    Imf::FrameBuffer frame;
    frame.insert("R", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(map.s.data() - origin), sizeof(float),
                                 sizeof(float) * size_t(map.width)));
    frame.insert("G", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(map.t.data() - origin), sizeof(float),
                                 sizeof(float) * size_t(map.width)));
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
  } catch (const std::exception&) {
    return Map();
  }
  return map;
}

// The point at (u, v) of a quad tl, tr, bl, br: bilinear, u across and v down.
struct Point {
  double x = 0, y = 0;
};
Point Bilinear(const Point quad[4], double u, double v) {
  return {quad[0].x * (1 - u) * (1 - v) + quad[1].x * u * (1 - v) + quad[2].x * (1 - u) * v + quad[3].x * u * v,
          quad[0].y * (1 - u) * (1 - v) + quad[1].y * u * (1 - v) + quad[2].y * (1 - u) * v + quad[3].y * u * v};
}

// (u, v) of the point p in the quad, by Newton's method from the middle; false when p lies
// outside it.
bool InverseBilinear(const Point quad[4], Point p, double& u, double& v) {
  u = v = 0.5;
  for (int step = 0; step < 50; ++step) {
    const Point at = Bilinear(quad, u, v);
    const double dxdu = (quad[1].x - quad[0].x) * (1 - v) + (quad[3].x - quad[2].x) * v;
    const double dydu = (quad[1].y - quad[0].y) * (1 - v) + (quad[3].y - quad[2].y) * v;
    const double dxdv = (quad[2].x - quad[0].x) * (1 - u) + (quad[3].x - quad[1].x) * u;
    const double dydv = (quad[2].y - quad[0].y) * (1 - u) + (quad[3].y - quad[1].y) * u;
    const double det = dxdu * dydv - dxdv * dydu;
    const double ex = p.x - at.x, ey = p.y - at.y;
    u += (ex * dydv - ey * dxdv) / det;
    v += (ey * dxdu - ex * dydu) / det;
  }
  return u >= -1e-9 && u <= 1 + 1e-9 && v >= -1e-9 && v <= 1 + 1e-9;
}

class ExportMap : public ::testing::Test {
 protected:
  ExportMap() {
    char pattern[] = "/tmp/meshmorph-export-map-XXXXXX";
    folder = ::mkdtemp(pattern);
  }
  ~ExportMap() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string Deformation(const std::string& name, const deform::CDeformation& deformation) const {
    const std::string path = folder + "/" + name;
    std::string problem;
    EXPECT_TRUE(deform::SaveDeformationFile(path, deformation, problem)) << problem;
    return path;
  }
  std::string folder;
};

// A deformation at rest: every pixel samples its own centre, ((x + 0.5) / W, 1 - (y + 0.5) / H).
TEST_F(ExportMap, ARestLatticeGivesTheIdentityMap) {
  deform::CDeformation rest = qttest::PulledMiddle();
  for (deform::CDeformation::Node& node : rest.nodes) node.x = node.restX, node.y = node.restY;
  const std::string map = folder + "/rest.exr";
  const ProgramRun run = Meshmorph({"--export-map", Deformation("rest.mmwarp", rest), "--size", "41x23", "-o", map});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(map), std::string::npos) << run.output;
  const Map read = ReadMap(map);
  ASSERT_EQ(read.width, 41);
  ASSERT_EQ(read.height, 23);
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 41; ++x) {
      ASSERT_EQ(read.S(x, y), float((x + 0.5) / 41)) << x << "," << y;
      ASSERT_EQ(read.T(x, y), float(1.0 - (y + 0.5) / 23)) << x << "," << y;
    }
  }
  // Another program reads it: two float channels over the picture.
  std::FILE* header = ::popen(("exrheader " + Quote(map) + " 2>&1").c_str(), "r");
  ASSERT_NE(header, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, header)) > 0;) text.append(buffer, got);
  const int status = ::pclose(header);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "exrheader is not installed";
  EXPECT_NE(text.find("G, 32-bit floating-point"), std::string::npos) << text;
  EXPECT_NE(text.find("R, 32-bit floating-point"), std::string::npos) << text;
  EXPECT_NE(text.find("(0 0) - (40 22)"), std::string::npos) << text;
}

// The middle node of a 3 by 3 lattice pulled right and down: a pixel in one of the four cells
// samples the point of the rest cell with the bilinear parameters it has in the pulled cell;
// a pixel outside the lattice samples itself.
TEST_F(ExportMap, APulledLatticeSamplesWhatItsCellsMapTo) {
  const std::string map = folder + "/pulled.exr";
  const ProgramRun run = Meshmorph(
      {"--export-map", Deformation("pulled.mmwarp", qttest::PulledMiddle()), "--size", "100x80", "-o", map});
  ASSERT_EQ(run.status, 0) << run.output;
  const Map read = ReadMap(map);
  ASSERT_EQ(read.width, 100);
  ASSERT_EQ(read.height, 80);
  // The nodes at 100 by 80: rest at 20, 50, 80 across and 16, 40, 64 down; the middle one
  // pulled by 0.12 and 0.08 of the picture to (62, 46.4).
  const double xs[3] = {20, 50, 80}, ys[3] = {16, 40, 64};
  const auto node = [&](int i, int j, bool pulled) {
    return i == 1 && j == 1 && pulled ? Point{62, 46.4} : Point{xs[i], ys[j]};
  };
  const struct {
    int x, y;
  } pixels[] = {{61, 46}, {40, 30}, {70, 55}, {30, 60}, {75, 20}, {55, 42}, {35, 28}};
  for (const auto& p : pixels) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    bool found = false;
    for (int i = 0; i < 2 && !found; ++i) {
      for (int j = 0; j < 2 && !found; ++j) {
        const Point current[4] = {node(i, j, true), node(i + 1, j, true), node(i, j + 1, true), node(i + 1, j + 1, true)};
        const Point rest[4] = {node(i, j, false), node(i + 1, j, false), node(i, j + 1, false), node(i + 1, j + 1, false)};
        double u = 0, v = 0;
        if (!InverseBilinear(current, {double(p.x), double(p.y)}, u, v)) continue;
        found = true;
        const Point source = Bilinear(rest, u, v);
        EXPECT_NEAR(read.S(p.x, p.y), (source.x + 0.5) / 100, 1e-6);
        EXPECT_NEAR(read.T(p.x, p.y), 1 - (source.y + 0.5) / 80, 1e-6);
        EXPECT_GT(std::hypot(source.x - p.x, source.y - p.y), 0.3) << "the pixel is moved";
      }
    }
    ASSERT_TRUE(found) << "every pixel of the table lies in the lattice";
  }
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{95, 75}, std::pair{10, 70}}) {
    EXPECT_EQ(read.S(x, y), float((x + 0.5) / 100)) << x << "," << y << " lies outside the lattice";
    EXPECT_EQ(read.T(x, y), float(1.0 - (y + 0.5) / 80)) << x << "," << y;
  }
}

// A command line or file that cannot be used is refused with the sentence that says why; a map
// that cannot be written, or would replace a file unasked, fails with status 1.
TEST_F(ExportMap, WhatCannotBeUsedIsRefusedWithTheReason) {
  const std::string deformation = Deformation("pulled.mmwarp", qttest::PulledMiddle());
  const std::string out = folder + "/map.exr";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string says;
  } cases[] = {
      {{"--export-map", folder + "/missing.mmwarp", "--size", "10x10", "-o", out}, 2, folder + "/missing.mmwarp: "},
      {{"--export-map", deformation, "--size", "10", "-o", out}, 2, "--size needs the picture's size as WIDTHxHEIGHT"},
      {{"--export-map", deformation, "--size", "0x10", "-o", out}, 2, "--size needs"},
      {{"--export-map", deformation, "--size", "10x", "-o", out}, 2, "--size needs"},
      {{"--export-map", deformation, "--size", "-4x4", "-o", out}, 2, "--size needs"},
      {{"--export-map", deformation, "--size", "12ax4", "-o", out}, 2, "--size needs"},
      {{"--export-map", deformation, "--size", "100001x1", "-o", out}, 2, "--size needs"},
      {{"--export-map", deformation, "--size", "40000x40000", "-o", out}, 2, "--size needs"},
      {{"--export-map", deformation, "-o", out}, 2, "--export-map needs the picture's size: --size WIDTHxHEIGHT."},
      {{"--export-map", deformation, "--size", "10x10"}, 2, "--export-map needs the name of the map file: -o MAP.exr."},
      {{"--export-map", deformation, "--size", "10x10", "-o", out, "--frames", "3"}, 2, "unknown argument --frames"},
      {{"--export-map", deformation, "--size", "10x10", "-o", folder + "/no such folder/map.exr"}, 1,
       "could not be written: No such file or directory."},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Meshmorph(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find("meshmorph: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out)) << run.output;
  }
  {
    std::ofstream(out) << "an earlier file";
  }
  ProgramRun run = Meshmorph({"--export-map", deformation, "--size", "10x10", "-o", out});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(out + " exists already; --overwrite replaces it."), std::string::npos) << run.output;
  EXPECT_EQ(fs::file_size(out), 15u);
  run = Meshmorph({"--export-map", deformation, "--size", "10x10", "-o", out, "--overwrite"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadMap(out).width, 10);
}

}  // namespace
