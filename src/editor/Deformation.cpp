/*
 * Converts a lattice deformation between the editor's pixel positions, a record in fractions of
 * the image's size, and a JSON text file. CaptureDeformation divides positions by the image's
 * width and height. LayDeformation multiplies them back for a picture of any size, moving each
 * node from rest toward its deformed place by t. DeformationToText writes the record.
 * DeformationFromText parses it with a depth limit and hands it to Read, which checks every field,
 * and only a fully valid record replaces the caller's. Saving writes a temporary file and renames
 * it over the target.
 */
#include "editor/Deformation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "editor/WarpSettingsDlg.h"

namespace editor {

namespace {

// Numbers are read as long doubles, so that fractions keep the digits they were written with.
using json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, Fraction>;

// The filters and modes by their names in the file, in the order of their numbers.
const char* const kFilterNames[] = {"sharpening", "smooth"};
const char* const kModeNames[] = {"quad", "triangle", "smooth"};

// Both conversions are done in long double. A node at x 50 in a width of 200 is kept as 0.25 and
// laid at 200 on a width of 800.
Fraction Of(double position, int size) { return Fraction(position) / size; }
double Position(Fraction fraction, int size) { return double(fraction * size); }

// The deepest the format nests: the document, the node list, one node.
constexpr int kDeepestNesting = 3;

// Thrown from the parser's callback to stop the parse, and caught apart from ordinary parse errors
// so the message can say why.
struct TooDeep {};

// %Lg keeps six significant digits; this is used only in messages.
std::string Number(Fraction value) {
  char text[48];
  std::snprintf(text, sizeof text, "%Lg", value);
  return text;
}

// Every digit a long double holds, so that the number reads back as the same value.
std::string Digits(Fraction value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lg", std::numeric_limits<Fraction>::max_digits10, value);
  return text;
}

// The problem with a number of the file, or empty.
std::string CheckedNumber(const json& value, Fraction low, Fraction high, const std::string& what, Fraction& out) {
  // A string such as "0.5" is not a number and fails here.
  if (!value.is_number()) return what + " is not a number.";
  // JSON has no NaN nor infinity, and a number beyond a long double fails the parse itself.
  out = value.get<Fraction>();
  if (out < low || out > high) {
    return what + " is " + Number(out) + ", far outside the image: positions must lie between " + Number(low) +
           " and " + Number(high) + " times the image's size.";
  }
  return {};
}

// The name must match exactly, case included; on failure index is left unchanged.
bool NameIndex(const json& value, const char* const* names, int count, int& index) {
  if (!value.is_string()) return false;
  const std::string& name = value.get_ref<const std::string&>();
  for (int k = 0; k < count; ++k) {
    if (name == names[k]) {
      index = k;
      return true;
    }
  }
  return false;
}

// A missing field arrives as null and is shown as null.
std::string Quoted(const json& value) { return value.is_string() ? "\"" + value.get<std::string>() + "\"" : value.dump(); }

// The checks in the order a reader meets the fields; the first problem found is the one told.
std::string Read(const json& file, CDeformation& d) {
  // A format that is not a string simply compares unequal.
  if (!file.is_object() || !file.contains("format") || file["format"] != kDeformationFormat) {
    return "The file is not a Meshmorph deformation file.";
  }
  // is_number_integer rejects 1.0, so a version written as a fraction counts as no version.
  if (!file.contains("version") || !file["version"].is_number_integer()) {
    return "The file does not say which version of the deformation format it has.";
  }
  if (file["version"] != kDeformationVersion) {
    return "The file has version " + file["version"].dump() + " of the deformation format; this Meshmorph reads version " +
           std::to_string(kDeformationVersion) + ".";
  }
  // value() gives null for a missing key, which then fails the array test.
  const json& points = file.value("points", json());
  if (!points.is_array() || points.size() != 2 || !points[0].is_number_integer() || !points[1].is_number_integer()) {
    return "The file does not give the lattice's point counts as two whole numbers.";
  }
  // Read as long long so that negative counts are reported as written before the range test.
  const long long pointsX = points[0].get<long long>(), pointsY = points[1].get<long long>();
  if (pointsX < kMinLatticePoints || pointsY < kMinLatticePoints || pointsX > kMaxLatticePoints ||
      pointsY > kMaxLatticePoints) {
    return "The lattice has " + std::to_string(pointsX) + " by " + std::to_string(pointsY) +
           " points; each count must lie between " + std::to_string(kMinLatticePoints) + " and " +
           std::to_string(kMaxLatticePoints) + ".";
  }
  d.pointsX = int(pointsX);
  d.pointsY = int(pointsY);

  const json& lattice = file.value("lattice", json());
  if (!lattice.is_array() || lattice.size() != 4) {
    return "The file does not give the lattice rectangle as four numbers.";
  }
  // The order left, top, right, bottom matches the list DeformationToText writes.
  Fraction* bounds[] = {&d.left, &d.top, &d.right, &d.bottom};
  for (size_t k = 0; k < 4; ++k) {
    const std::string problem = CheckedNumber(lattice[k], 0, 1, "A bound of the lattice rectangle", *bounds[k]);
    if (!problem.empty()) return problem;
  }

  const json& mode = file.value("mode", json());
  int modeIndex = 0;
  // The index in kModeNames is the mode's number (quad 0, triangle 1, smooth 2), and
  // CellMode(modeIndex) relies on this.
  if (!NameIndex(mode, kModeNames, 3, modeIndex)) {
    return "The cell mode " + Quoted(mode) + " is unknown: it must be \"quad\", \"triangle\" or \"smooth\".";
  }
  d.cellMode = CellMode(modeIndex);
  const json& filter = file.value("filter", json());
  if (!NameIndex(filter, kFilterNames, 2, d.finalizeFilter)) {
    return "The finalize filter " + Quoted(filter) + " is unknown: it must be \"sharpening\" or \"smooth\".";
  }

  const json& nodes = file.value("nodes", json());
  if (!nodes.is_array()) return "The file has no list of nodes.";
  // Nodes are listed row by row: node k is column k % pointsX and row k / pointsX, as
  // CaptureDeformation stores them.
  const size_t needed = size_t(pointsX) * size_t(pointsY);
  if (nodes.size() != needed) {
    return "The file lists " + std::to_string(nodes.size()) + " nodes; a lattice of " + std::to_string(pointsX) +
           " by " + std::to_string(pointsY) + " points has " + std::to_string(needed) + ".";
  }
  d.nodes.resize(needed);
  for (size_t k = 0; k < needed; ++k) {
    // Nodes are counted from 1 in messages, as a reader of the file would count them.
    const std::string what = "Node " + std::to_string(k + 1);
    const json& node = nodes[k];
    // Each node lists rest x, rest y, x and y, the order DeformationToText writes.
    if (!node.is_array() || node.size() != 4) return what + " is not four numbers (rest x, rest y, x, y).";
    Fraction* values[] = {&d.nodes[k].restX, &d.nodes[k].restY, &d.nodes[k].x, &d.nodes[k].y};
    for (size_t m = 0; m < 4; ++m) {
      const std::string problem = CheckedNumber(node[m], kLowestPosition, kHighestPosition, what + "'s position",
                                                *values[m]);
      if (!problem.empty()) return problem;
    }
  }
  return {};
}

}  // namespace

CDeformation CaptureDeformation(const CLattice& nodes, const LatticeRect& rect, int width, int height,
                                CellMode cellMode, int finalizeFilter) {
  CDeformation d;
  // ForEachNode counts i and j from 1. In a lattice 4 points wide, node (2, 3) goes to index 2 * 4
  // + 1 = 9.
  d.pointsX = nodes.PointsX();
  d.pointsY = nodes.PointsY();
  // Horizontal values are divided by the width and vertical ones by the height.
  d.left = Of(rect.left, width);
  d.right = Of(rect.right, width);
  d.top = Of(rect.top, height);
  d.bottom = Of(rect.bottom, height);
  d.cellMode = cellMode;
  d.finalizeFilter = finalizeFilter;
  d.nodes.resize(size_t(d.pointsX) * size_t(d.pointsY));
  nodes.ForEachNode([&](int i, int j, const LatticeNode& n) {
    d.nodes[size_t(j - 1) * size_t(d.pointsX) + size_t(i - 1)] = {Of(n.restX, width), Of(n.restY, height),
                                                                   Of(n.x, width), Of(n.y, height)};
  });
  return d;
}

bool LayDeformation(const CDeformation& d, int width, int height, double t, CLattice& nodes, LatticeRect& rect) {
  // A failed allocation returns false, and the caller reports it as a lack of memory.
  if (!nodes.Allocate(d.pointsX, d.pointsY)) return false;
  // Bounds are rounded to the nearest pixel: 0.25 of a width of 801 is 200.25, which gives 200.
  rect = {int(std::lround(Position(d.left, width))), int(std::lround(Position(d.top, height))),
          int(std::lround(Position(d.right, width))), int(std::lround(Position(d.bottom, height)))};
  nodes.ForEachNode([&](int i, int j, LatticeNode& n) {
    const CDeformation::Node& from = d.At(i, j);
    // Each node starts with its base at its rest position.
    n.restX = n.baseX = Position(from.restX, width);
    n.restY = n.baseY = Position(from.restY, height);
    // std::lerp gives the end point itself at t = 1, so the last frame is the deformation.
    n.x = std::lerp(n.restX, Position(from.x, width), t);
    n.y = std::lerp(n.restY, Position(from.y, height), t);
    n.weight = 0.0;
    // Whether a node counts as moved depends on its position in this frame, so at a small t a node
    // may not count as moved.
    n.moved = std::fabs(n.x - n.restX) > kDragMovedThreshold || std::fabs(n.y - n.restY) > kDragMovedThreshold;
  });
  return true;
}

std::string DeformationToText(const CDeformation& d) {
  auto list = [](std::initializer_list<Fraction> values) {
    std::string text = "[";
    // A separator goes before every value except the first, which follows "[" directly.
    for (const Fraction value : values) text += (text.size() > 1 ? ", " : "") + Digits(value);
    return text + "]";
  };
  // The short fields one to a line and a node to a line keep the file readable and diffable.
  std::string text = "{\n";
  text += "  \"format\": " + json(kDeformationFormat).dump() + ",\n";
  text += "  \"version\": " + std::to_string(kDeformationVersion) + ",\n";
  text += "  \"points\": [" + std::to_string(d.pointsX) + ", " + std::to_string(d.pointsY) + "],\n";
  text += "  \"lattice\": " + list({d.left, d.top, d.right, d.bottom}) + ",\n";
  text += "  \"mode\": " + json(kModeNames[int(d.cellMode)]).dump() + ",\n";
  // Any filter number other than 1 is written as "sharpening".
  text += "  \"filter\": " + json(kFilterNames[d.finalizeFilter == 1 ? 1 : 0]).dump() + ",\n";
  text += "  \"nodes\": [\n";
  for (size_t k = 0; k < d.nodes.size(); ++k) {
    const CDeformation::Node& n = d.nodes[k];
    text += "    " + list({n.restX, n.restY, n.x, n.y}) + (k + 1 < d.nodes.size() ? ",\n" : "\n");
  }
  text += "  ]\n}\n";
  return text;
}

bool DeformationFromText(const std::string& text, CDeformation& deformation, std::string& problem) {
  json file;
  try {
    // Nesting deeper than the three levels the format uses stops the parse at once, before the
    // nested values are built.
    file = json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (depth > kDeepestNesting) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    problem = "The file is not a Meshmorph deformation file: its lists nest too deeply.";
    return false;
  } catch (const json::out_of_range&) {
    problem = "The file holds a number too large to be read.";
    return false;
  } catch (const json::parse_error& error) {
    // A failing byte past the end means the parser ran out of text.
    if (error.byte > text.size()) {
      problem = "The file ends before the deformation does: it may have been cut short.";
      return false;
    }
    const size_t upTo = std::min(text.size(), size_t(error.byte > 0 ? error.byte - 1 : 0));
    const long line = 1 + long(std::count(text.begin(), text.begin() + long(upTo), '\n'));
    problem = "The file is not a deformation file: it is not valid JSON (line " + std::to_string(line) + ").";
    return false;
  }
  // The record is read into a fresh object so that the caller's deformation is left unchanged when
  // any check fails.
  CDeformation read;
  problem = Read(file, read);
  if (!problem.empty()) return false;
  deformation = std::move(read);
  return true;
}

bool SaveDeformationFile(const std::string& path, const CDeformation& deformation, std::string& problem) {
  const std::string text = DeformationToText(deformation);
  // mkostemp replaces the X's with unique characters and creates the file next to the target, so
  // the later rename stays within one folder.
  std::string temporary = path + ".XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    problem = std::string("The file could not be written: ") + std::strerror(errno) + ".";
    return false;
  }
  // The umask can only be read by setting it, so it is restored at once. The file then gets the
  // permissions any new file would, for example 0644 under a mask of 022, instead of mkostemp's
  // 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, 0666 & ~mask);
  size_t done = 0;
  int error = 0;
  // write may take less than asked, so the loop continues from where it stopped. EINTR is retried,
  // and a write of 0 bytes with no errno counts as EIO.
  while (done < text.size()) {
    const ssize_t wrote = ::write(descriptor, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = errno ? errno : EIO;
      break;
    }
    done += size_t(wrote);
  }
  // The data is synced before the rename, so the name never points to a file with missing content.
  // The rename replaces the target in one step, so a reader sees either the old file or the whole
  // new one.
  if (error == 0 && ::fsync(descriptor) != 0) error = errno;
  if (::close(descriptor) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    problem = std::string("The file could not be written: ") + std::strerror(error) + ".";
    return false;
  }
  return true;
}

bool LoadDeformationFile(const std::string& path, CDeformation& deformation, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = std::string("The file could not be opened: ") + std::strerror(errno) + ".";
    return false;
  }
  // The size is found by seeking to the end, and too large a file is refused before the buffer is
  // allocated.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kLargestDeformationFile) {
    problem = size < 0 ? "The file could not be read." : "The file is far too large to be a deformation file.";
    return false;
  }
  in.seekg(0);
  std::string text(size_t(size), '\0');
  // The whole file is read at once, and a short read is reported as a failure.
  if (!in.read(text.data(), size)) {
    problem = "The file could not be read.";
    return false;
  }
  return DeformationFromText(text, deformation, problem);
}

}  // namespace editor
