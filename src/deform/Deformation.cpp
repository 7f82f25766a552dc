#include "deform/Deformation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "deform/FinalizeFilter.h"

namespace deform {

namespace {

// Numbers are read as long doubles, so that fractions keep the digits they were written with.
using json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, Fraction>;

// The filters and modes by their names in the file, in the order of their numbers.
const char* const kFilterNames[] = {"sharpening", "smooth"};
const char* const kModeNames[] = {"quad", "triangle", "smooth"};

Fraction Of(double position, int size) { return Fraction(position) / size; }
double Position(Fraction fraction, int size) { return double(fraction * size); }

// The deepest the format nests: the document, the node list, one node.
constexpr int kDeepestNesting = 3;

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
  if (!value.is_number()) return what + " is not a number.";
  // JSON has no NaN nor infinity, and a number beyond a long double fails the parse itself.
  out = value.get<Fraction>();
  if (out < low || out > high) {
    return what + " is " + Number(out) + ", far outside the image: positions must lie between " + Number(low) +
           " and " + Number(high) + " times the image's size.";
  }
  return {};
}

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

// A value of the file as a message quotes it. The library's own text of a long double is not to
// be trusted, so fractions are written here, inside lists and objects too.
std::string Quoted(const json& value) {
  if (value.is_string()) return "\"" + value.get<std::string>() + "\"";
  if (value.is_number_float()) return Number(value.get<Fraction>());
  if (!value.is_structured()) return value.dump();
  std::string text = value.is_array() ? "[" : "{";
  bool first = true;
  for (auto item = value.begin(); item != value.end(); ++item) {
    if (!std::exchange(first, false)) text += ", ";
    if (value.is_object()) text += "\"" + item.key() + "\": ";
    text += Quoted(*item);
  }
  return text + (value.is_array() ? "]" : "}");
}

// What the file's node list held, as the reader below met it.
struct NodeList {
  bool present = false;  // the file has "nodes", and it is a list
  size_t count = 0;      // its entries, whatever they are
  std::vector<CDeformation::Node> kept;  // the entries up to the first faulty one
  std::string problem;                   // of the first faulty entry; empty when all are sound
};

// What the file's pin list held, as the reader below met it.
struct PinList {
  bool field = false;    // the file has "pins"
  bool present = false;  // ... and it is a list
  size_t count = 0;      // its entries, whatever they are
  std::vector<std::pair<long long, long long>> kept;  // the entries up to the first faulty one
  std::string problem;                               // of the first faulty entry
  // The first pin beyond what a long long holds, kept as beyond every lattice, and its text.
  size_t firstHuge = 0;  // from 1; 0 for none
  std::string hugeText;
};

// The problem with the pins of a lattice of pointsX by pointsY points, or empty; d.pins takes
// them when they are sound.
std::string ReadPins(PinList& pins, long long pointsX, long long pointsY, CDeformation& d) {
  if (!pins.field) return {};
  if (!pins.present) return "The file's pins are not a list.";
  if (!pins.problem.empty()) return pins.problem;
  const size_t nodes = size_t(pointsX) * size_t(pointsY);
  if (pins.count > nodes) {
    return "The file lists " + std::to_string(pins.count) + " pins; a lattice of " + std::to_string(pointsX) + " by " +
           std::to_string(pointsY) + " points has " + std::to_string(nodes) + " nodes.";
  }
  std::vector<bool> pinned(nodes, false);
  std::vector<CDeformation::Pin> read;
  read.reserve(pins.kept.size());
  for (size_t k = 0; k < pins.kept.size(); ++k) {
    const auto [i, j] = pins.kept[k];
    const std::string which = k + 1 == pins.firstHuge ? pins.hugeText
                                                      : "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
    if (i < 1 || j < 1 || i > pointsX || j > pointsY) {
      return "Pin " + std::to_string(k + 1) + " is node " + which + ", outside the lattice of " +
             std::to_string(pointsX) + " by " + std::to_string(pointsY) + " points.";
    }
    const size_t index = size_t(j - 1) * size_t(pointsX) + size_t(i - 1);
    if (pinned[index]) return "Node " + which + " is pinned twice.";
    pinned[index] = true;
    read.push_back({int(i), int(j)});
  }
  d.pins = std::move(read);
  return {};
}

// The checks in the order a reader meets the fields; the first problem found is the one told.
std::string Read(const json& file, NodeList& nodes, PinList& pins, CDeformation& d) {
  if (!file.is_object() || !file.contains("format") || file["format"] != kDeformationFormat) {
    return "The file is not a Meshmorph deformation file.";
  }
  if (!file.contains("version") || !file["version"].is_number_integer()) {
    return "The file does not say which version of the deformation format it has.";
  }
  if (file["version"] != kDeformationVersion && file["version"] != kDeformationVersion2) {
    return "The file has version " + file["version"].dump() + " of the deformation format; this Meshmorph reads versions " +
           std::to_string(kDeformationVersion) + " and " + std::to_string(kDeformationVersion2) + ".";
  }
  // Version 1 has neither pins nor an axis: fields of those names mean nothing in it.
  const bool second = file["version"] == kDeformationVersion2;
  const json& points = file.value("points", json());
  if (!points.is_array() || points.size() != 2 || !points[0].is_number_integer() || !points[1].is_number_integer()) {
    return "The file does not give the lattice's point counts as two whole numbers.";
  }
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
  Fraction* bounds[] = {&d.left, &d.top, &d.right, &d.bottom};
  for (size_t k = 0; k < 4; ++k) {
    const std::string problem = CheckedNumber(lattice[k], 0, 1, "A bound of the lattice rectangle", *bounds[k]);
    if (!problem.empty()) return problem;
  }

  const json& mode = file.value("mode", json());
  int modeIndex = 0;
  if (!NameIndex(mode, kModeNames, 3, modeIndex)) {
    return "The cell mode " + Quoted(mode) + " is unknown: it must be \"quad\", \"triangle\" or \"smooth\".";
  }
  d.cellMode = CellMode(modeIndex);
  const json& filter = file.value("filter", json());
  if (!NameIndex(filter, kFilterNames, 2, d.finalizeFilter)) {
    return "The finalize filter " + Quoted(filter) + " is unknown: it must be \"sharpening\" or \"smooth\".";
  }

  if (!nodes.present) return "The file has no list of nodes.";
  const size_t needed = size_t(pointsX) * size_t(pointsY);
  if (nodes.count != needed) {
    return "The file lists " + std::to_string(nodes.count) + " nodes; a lattice of " + std::to_string(pointsX) +
           " by " + std::to_string(pointsY) + " points has " + std::to_string(needed) + ".";
  }
  if (!nodes.problem.empty()) return nodes.problem;
  d.nodes = std::move(nodes.kept);
  if (!second) return {};

  if (file.contains("mirror")) {
    const json& axis = file["mirror"];
    if (!axis.is_number()) return "The mirror axis is not a number.";
    const Fraction x = axis.get<Fraction>();
    if (x < 0 || x > 1) {
      return "The mirror axis is " + Number(x) + ", outside the image: it must lie between 0 and 1 times the image's width.";
    }
    d.mirrorAxisSet = true;
    d.mirrorAxis = x;
  }
  return ReadPins(pins, pointsX, pointsY, d);
}

// Most values kept of any other field: far more than a sound one has, few enough that a field
// of millions of entries costs nothing.
constexpr size_t kLargestField = 64;
// Entries of the node list checked between two looks at the cancel flag.
constexpr size_t kEventsBetweenLooks = 4096;

struct Cancelled {};

// Reads a file's JSON as a stream of events and keeps only what a deformation holds: the short
// fields as small values, and the nodes straight into their numbers until the first faulty one
// and never more than the largest lattice has. What it keeps thus grows with the sound content
// of the file and not with its length, and it takes time in proportion to the length: a file of
// millions of empty lists or numbers builds nothing.
class CDeformationReader : public nlohmann::json_sax<json> {
 public:
  explicit CDeformationReader(const std::atomic<bool>* cancel) : cancel(cancel) {}

  bool null() override { return Value(json(nullptr)); }
  bool boolean(bool value) override { return Value(json(value)); }
  bool number_integer(number_integer_t value) override { return Value(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Value(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Value(json(value)); }
  bool string(string_t& value) override { return Value(json(value)); }
  bool binary(binary_t&) override { return Value(json()); }

  bool start_object(std::size_t) override { return Open(json::object()); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& name) override {
    if (!ShallowEnough()) return false;
    if (depth == 1) {
      // Only the fields of the format are kept; a later field of the same name replaces an
      // earlier one, as the JSON object would.
      field = FieldOf(name);
      if (field == kNodes) nodes = {};
      if (field == kPins) pins = {};
      if (field >= 0 && !Streamed(field)) {
        fields[field] = {};
        open.clear();
      }
    } else if (Building()) {
      pendingKey = name;
    }
    return true;
  }

  bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& error) override {
    errorByte = byte;
    outOfRange = error.id == 406;  // a number beyond a long double
    failed = true;
    return false;
  }

  bool tooDeep = false;
  bool failed = false;
  bool outOfRange = false;
  bool cancelled = false;
  size_t errorByte = 0;
  bool rootIsObject = false;
  NodeList nodes;
  PinList pins;

  // The kept fields as an object for the checks.
  json Fields() const {
    json file = json::object();
    for (int k = 0; k < kNodes; ++k) {
      if (!fields[k].present) continue;
      json value = fields[k].value;
      // A field cut short shows that it went on, and can no longer pass for a sound one.
      if (fields[k].cut && value.is_array()) value.push_back("\u2026");
      if (fields[k].cut && value.is_object()) value["\u2026"] = "\u2026";
      file[kFieldNames[k]] = std::move(value);
    }
    return file;
  }

 private:
  // The fields before kNodes are kept as small values; the node and pin lists are streamed.
  enum { kFormat, kVersion, kPoints, kLattice, kMode, kFilter, kMirror, kNodes, kPins, kFieldCount };
  static constexpr const char* kFieldNames[kFieldCount] = {"format", "version", "points", "lattice", "mode",
                                                           "filter", "mirror",  "nodes",  "pins"};
  static bool Streamed(int f) { return f == kNodes || f == kPins; }
  struct Field {
    json value;
    size_t values = 0;  // entries of the field's list or object
    bool cut = false;   // entries were dropped
    bool present = false;
    size_t deeperValues = 0;
  };

  static int FieldOf(const std::string& name) {
    for (int k = 0; k < kFieldCount; ++k) {
      if (name == kFieldNames[k]) return k;
    }
    return -1;
  }

  // The format nests three deep (the document, the node list, a node): anything met inside four
  // open lists or objects ends the reading.
  bool ShallowEnough() {
    if (depth > kDeepestNesting) {
      tooDeep = true;
      return false;
    }
    return true;
  }

  bool Building() const { return depth >= 1 && field >= 0 && !Streamed(field); }

  bool Value(json value) {
    if (!ShallowEnough() || !Look()) return false;
    if (depth == 1 && field >= 0) {
      if (field == kNodes) {
        nodes.present = false;
      } else if (field == kPins) {
        pins = {};
        pins.field = true;
      } else {
        fields[field] = {std::move(value), 0, false, true};
      }
      return true;
    }
    if (Building()) {
      Add(std::move(value));
      return true;
    }
    if (depth == 2 && field == kNodes && nodes.present) {
      Entry();
      Fault();  // a node that is not a list
      return true;
    }
    if (depth == 3 && field == kNodes && nodes.present && nodeSound) {
      if (nodeValues < 4) {
        nodeNumbers[nodeValues] = std::move(value);
      }
      ++nodeValues;
    }
    if (depth == 2 && field == kPins && pins.present) {
      ++pins.count;
      PinFault();  // a pin that is not a list
      return true;
    }
    if (depth == 3 && field == kPins && pins.present && pinSound) {
      if (pinValues < 2) pinNumbers[pinValues] = std::move(value);
      ++pinValues;
    }
    return true;
  }

  bool Open(json container) {
    if (!ShallowEnough() || !Look()) return false;
    ++depth;
    if (depth == 1) {
      rootIsObject = container.is_object();
      field = -1;
      return true;
    }
    if (depth == 2 && field >= 0) {
      if (field == kNodes) {
        nodes = {};
        nodes.present = container.is_array();
      } else if (field == kPins) {
        pins = {};
        pins.field = true;
        pins.present = container.is_array();
      } else {
        fields[field] = {std::move(container), 0, false, true};
        open.assign(1, &fields[field].value);
      }
      return true;
    }
    if (Building()) {
      // A container dropped from a full field is still closed later: its place holds none.
      if (!Add(std::move(container))) {
        open.push_back(nullptr);
        return true;
      }
      json& parent = *open.back();
      open.push_back(parent.is_array() ? &parent.back() : &parent[lastKey]);
      return true;
    }
    if (depth == 3 && field == kNodes && nodes.present) {
      Entry();
      nodeSound = container.is_array();
      nodeValues = 0;
      if (!nodeSound) Fault();
      return true;
    }
    if (depth == 4 && field == kNodes && nodes.present && nodeSound) {  // a list inside a node
      if (nodeValues < 4) nodeNumbers[nodeValues] = json::array();
      ++nodeValues;
    }
    if (depth == 3 && field == kPins && pins.present) {
      ++pins.count;
      pinSound = container.is_array();
      pinValues = 0;
      if (!pinSound) PinFault();
      return true;
    }
    if (depth == 4 && field == kPins && pins.present && pinSound) {  // a list inside a pin
      if (pinValues < 2) pinNumbers[pinValues] = json::array();
      ++pinValues;
    }
    return true;
  }

  bool Close() {
    if (Building() && !open.empty()) open.pop_back();
    if (depth == 3 && field == kNodes && nodes.present && nodeSound) EndNode();
    if (depth == 3 && field == kPins && pins.present && pinSound) EndPin();
    --depth;
    if (depth == 1 && !Streamed(field)) open.clear();
    return true;
  }

  // Adds a value to the field being built; false when it is dropped. The field's own entries are
  // kept up to the count, so that its length and the kinds of its entries are checked as they
  // are; what lies deeper is kept up to the count as well, only to be quoted.
  bool Add(json value) {
    Field& f = fields[field];
    if (open.empty() || !open.back()) return false;
    const bool entry = open.size() == 1;
    size_t& count = entry ? f.values : f.deeperValues;
    if (count >= kLargestField) {
      if (entry) f.cut = true;
      return false;
    }
    ++count;
    json& parent = *open.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
    } else {
      lastKey = pendingKey;
      parent[lastKey] = std::move(value);
    }
    return true;
  }

  // One more entry of the node list.
  void Entry() { ++nodes.count; }

  void Fault(const std::string& problem = {}) {
    if (!nodes.problem.empty()) return;
    nodes.problem = problem.empty() ? "Node " + std::to_string(nodes.count) + " is not four numbers (rest x, rest y, x, y)."
                                    : problem;
    nodes.kept = {};
  }

  void EndNode() {
    if (!nodes.problem.empty()) return;  // only the first fault is told
    if (nodeValues != 4) return Fault();
    CDeformation::Node node;
    Fraction* values[] = {&node.restX, &node.restY, &node.x, &node.y};
    const std::string what = "Node " + std::to_string(nodes.count);
    for (size_t m = 0; m < 4; ++m) {
      const std::string problem =
          CheckedNumber(nodeNumbers[m], kLowestPosition, kHighestPosition, what + "'s position", *values[m]);
      if (!problem.empty()) return Fault(problem);
    }
    // No lattice has more nodes than the largest; the count alone tells a longer list apart.
    if (nodes.kept.size() < size_t(kMaxLatticePoints) * kMaxLatticePoints) {
      nodes.kept.push_back(node);
    }
  }

  void PinFault() {
    if (!pins.problem.empty()) return;
    pins.problem = "Pin " + std::to_string(pins.count) + " is not two whole numbers (column, row).";
    pins.kept = {};
  }

  void EndPin() {
    if (!pins.problem.empty()) return;
    if (pinValues != 2 || !pinNumbers[0].is_number_integer() || !pinNumbers[1].is_number_integer()) return PinFault();
    // A number beyond a long long lies outside every lattice alike; the problem quotes it.
    bool huge = false;
    auto whole = [&huge](const json& value) {
      if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(kMaxLatticePoints)) {
        huge = true;
        return (long long)kMaxLatticePoints + 1;
      }
      return value.get<long long>();
    };
    const long long i = whole(pinNumbers[0]), j = whole(pinNumbers[1]);
    if (huge && pins.firstHuge == 0) {
      pins.firstHuge = pins.count;
      pins.hugeText = "(" + Quoted(pinNumbers[0]) + ", " + Quoted(pinNumbers[1]) + ")";
    }
    // No lattice has more nodes than the largest; the count alone tells a longer list apart.
    if (pins.kept.size() < size_t(kMaxLatticePoints) * kMaxLatticePoints) {
      pins.kept.emplace_back(i, j);
    }
  }

  bool Look() {
    if (++events % kEventsBetweenLooks == 0 && cancel && cancel->load(std::memory_order_relaxed)) {
      cancelled = true;
      return false;
    }
    return true;
  }

  const std::atomic<bool>* cancel;
  int depth = 0;
  int field = -1;  // of the top-level key being read, -1 for any other
  Field fields[kFieldCount];
  std::vector<json*> open;  // the containers of the field being built, innermost last
  std::string pendingKey, lastKey;
  json nodeNumbers[4];
  size_t nodeValues = 0;
  bool nodeSound = false;
  json pinNumbers[2];
  size_t pinValues = 0;
  bool pinSound = false;
  size_t events = 0;
};

}  // namespace

CDeformation CaptureDeformation(const CLattice& nodes, const LatticeRect& rect, int width, int height,
                                CellMode cellMode, int finalizeFilter) {
  CDeformation d;
  d.pointsX = nodes.PointsX();
  d.pointsY = nodes.PointsY();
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
    if (n.pinned) d.pins.push_back({i, j});
  });
  d.mirrorAxisSet = nodes.MirrorAxisSet();
  // An axis is set on a column, inside the picture; held there, a saved file always reads back.
  if (d.mirrorAxisSet) d.mirrorAxis = std::clamp(Of(nodes.MirrorAxis(rect), width), Fraction(0), Fraction(1));
  return d;
}

bool LayDeformation(const CDeformation& d, int width, int height, double t, CLattice& nodes, LatticeRect& rect) {
  if (!nodes.Allocate(d.pointsX, d.pointsY)) return false;
  rect = {int(std::lround(Position(d.left, width))), int(std::lround(Position(d.top, height))),
          int(std::lround(Position(d.right, width))), int(std::lround(Position(d.bottom, height)))};
  nodes.ForEachNode([&](int i, int j, LatticeNode& n) {
    const CDeformation::Node& from = d.At(i, j);
    n.restX = n.baseX = Position(from.restX, width);
    n.restY = n.baseY = Position(from.restY, height);
    // std::lerp gives the end point itself at t = 1, so the last frame is the deformation.
    n.x = std::lerp(n.restX, Position(from.x, width), t);
    n.y = std::lerp(n.restY, Position(from.y, height), t);
    n.weight = 0.0;
    n.moved = std::fabs(n.x - n.restX) > kDragMovedThreshold || std::fabs(n.y - n.restY) > kDragMovedThreshold;
  });
  for (const CDeformation::Pin& pin : d.pins) {
    if (pin.i >= 1 && pin.j >= 1 && pin.i <= d.pointsX && pin.j <= d.pointsY) nodes.Node(pin.i, pin.j).pinned = true;
  }
  if (d.mirrorAxisSet) nodes.SetMirrorAxis(Position(d.mirrorAxis, width));
  return true;
}

std::string DeformationToText(const CDeformation& d) {
  auto list = [](std::initializer_list<Fraction> values) {
    std::string text = "[";
    for (const Fraction value : values) text += (text.size() > 1 ? ", " : "") + Digits(value);
    return text + "]";
  };
  // The short fields one to a line and a node to a line keep the file readable and diffable.
  std::string text = "{\n";
  text += "  \"format\": " + json(kDeformationFormat).dump() + ",\n";
  const bool second = !d.pins.empty() || d.mirrorAxisSet;
  text += "  \"version\": " + std::to_string(second ? kDeformationVersion2 : kDeformationVersion) + ",\n";
  text += "  \"points\": [" + std::to_string(d.pointsX) + ", " + std::to_string(d.pointsY) + "],\n";
  text += "  \"lattice\": " + list({d.left, d.top, d.right, d.bottom}) + ",\n";
  text += "  \"mode\": " + json(kModeNames[int(d.cellMode)]).dump() + ",\n";
  text += "  \"filter\": " + json(kFilterNames[d.finalizeFilter == 1 ? 1 : 0]).dump() + ",\n";
  if (d.mirrorAxisSet) text += "  \"mirror\": " + Digits(d.mirrorAxis) + ",\n";
  if (!d.pins.empty()) {
    text += "  \"pins\": [";
    for (size_t k = 0; k < d.pins.size(); ++k) {
      text += (k ? ", [" : "[") + std::to_string(d.pins[k].i) + ", " + std::to_string(d.pins[k].j) + "]";
    }
    text += "],\n";
  }
  text += "  \"nodes\": [\n";
  for (size_t k = 0; k < d.nodes.size(); ++k) {
    const CDeformation::Node& n = d.nodes[k];
    text += "    " + list({n.restX, n.restY, n.x, n.y}) + (k + 1 < d.nodes.size() ? ",\n" : "\n");
  }
  text += "  ]\n}\n";
  return text;
}

bool DeformationFromText(const std::string& text, CDeformation& deformation, std::string& problem,
                         const std::atomic<bool>* cancel) {
  CDeformationReader reader(cancel);
  const bool parsed = json::sax_parse(text, &reader);
  if (reader.cancelled) {
    problem.clear();
    return false;
  }
  if (reader.tooDeep) {
    problem = "The file is not a Meshmorph deformation file: its lists nest too deeply.";
    return false;
  }
  if (reader.outOfRange) {
    problem = "The file holds a number too large to be read.";
    return false;
  }
  if (reader.failed) {
    if (reader.errorByte > text.size()) {
      problem = "The file ends before the deformation does: it may have been cut short.";
      return false;
    }
    const size_t upTo = std::min(text.size(), size_t(reader.errorByte > 0 ? reader.errorByte - 1 : 0));
    const long line = 1 + long(std::count(text.begin(), text.begin() + long(upTo), '\n'));
    problem = "The file is not a deformation file: it is not valid JSON (line " + std::to_string(line) + ").";
    return false;
  }
  if (!parsed) {  // the reader stops only for the causes above
    problem = "The file could not be read.";
    return false;
  }
  CDeformation read;
  const json file = reader.rootIsObject ? reader.Fields() : json();
  problem = Read(file, reader.nodes, reader.pins, read);
  if (!problem.empty()) return false;
  deformation = std::move(read);
  return true;
}

bool SaveDeformationFile(const std::string& path, const CDeformation& deformation, std::string& problem) {
  const std::string text = DeformationToText(deformation);
  std::string temporary = path + ".XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    problem = std::string("The file could not be written: ") + std::strerror(errno) + ".";
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, 0666 & ~mask);
  size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(descriptor, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = errno ? errno : EIO;
      break;
    }
    done += size_t(wrote);
  }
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

bool LoadDeformationFile(const std::string& path, CDeformation& deformation, std::string& problem,
                         const std::atomic<bool>* cancel) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = std::string("The file could not be opened: ") + std::strerror(errno) + ".";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kLargestDeformationFile) {
    problem = size < 0 ? "The file could not be read." : "The file is far too large to be a deformation file.";
    return false;
  }
  in.seekg(0);
  std::string text(size_t(size), '\0');
  if (!in.read(text.data(), size)) {
    problem = "The file could not be read.";
    return false;
  }
  return DeformationFromText(text, deformation, problem, cancel);
}

}  // namespace deform
