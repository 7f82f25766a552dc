// decode_fuzz SEED-FOLDER COUNT [OUT-FOLDER]: damages every seed image in many ways (bit flips,
// byte runs, truncations, header fields set to extremes, PNG chunk fields with their CRC made
// right again) and loads each damaged file through the decode helper as the program does.
// Prints the outcomes per format, the slowest decodes, and whether anything was left running.
// A long run for people, not a test: the suite keeps a short table of damaged files.

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "image/ImageDecoder.h"

namespace {

// An unreadable file yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Reads four bytes at at, most significant first, and the caller must keep at plus 4 within the
// string.
uint32_t BigEndian(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

void PutBigEndian(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}

// Changes a field inside one PNG chunk and recomputes the chunk's CRC, so that the reader gets
// past its checksum and meets the damaged value itself.
bool DamagePngChunk(std::string& png, std::mt19937& random) {
  std::vector<size_t> chunks;
  // Walks the chunks after the 8-byte signature. Each chunk takes 12 bytes (length, type and CRC)
  // plus its data, and the walk stops at the first chunk that does not fit.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = BigEndian(png, at);
    // The 64-bit sum keeps a huge stored length from wrapping round.
    if (at + 12 + uint64_t(length) > png.size()) break;
    chunks.push_back(at);
    at += 12 + length;
  }
  if (chunks.empty()) return false;
  const size_t at = chunks[random() % chunks.size()];
  const uint32_t length = BigEndian(png, at);
  // A chunk with no data has no field to change.
  if (length == 0) return false;
  const uint32_t extremes[] = {0, 1, 0xff, 0xffff, 0x7fffffff, 0x80000000u, 0xffffffffu, 26000, 60000};
  // The offset is rounded down to a multiple of 4. With length 13 and a draw of 12, the field
  // would run past the data, so one random byte is written instead.
  const size_t field = at + 8 + (random() % length & ~size_t(3));
  if (field + 4 <= at + 8 + length) {
    PutBigEndian(png, field, extremes[random() % std::size(extremes)]);
  } else {
    png[at + 8 + random() % length] = char(random());
  }
  // The CRC covers the type and data, starting 4 bytes into the chunk, and is stored right after
  // the data.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), uInt(length + 4));
  PutBigEndian(png, at + 8 + length, uint32_t(crc));
  return true;
}

std::string Damage(const std::string& seed, bool png, std::mt19937& random, std::string& how) {
  std::string file = seed;
  const size_t n = file.size();
  // Only PNG files get the fifth kind, chunk damage.
  switch (random() % (png ? 5 : 4)) {
    case 0: {
      how = "bit flips";
      const int flips = 1 + int(random() % 8);
      // Flips one to eight single bits at random positions.
      for (int i = 0; i < flips; ++i) file[random() % n] ^= char(1 << (random() % 8));
      break;
    }
    case 1: {
      how = "byte run";
      // A run of 4 to 67 bytes, capped at the file size, is placed so that it fits. The third fill
      // writes fresh random bytes.
      const size_t length = std::min<size_t>(n, 4 + random() % 64), at = random() % (n - length + 1);
      const char fills[] = {'\0', '\xff', char(random())};
      const char fill = fills[random() % 3];
      for (size_t i = 0; i < length; ++i) file[at + i] = fill == fills[2] ? char(random()) : fill;
      break;
    }
    case 2:
      how = "truncation";
      // Truncation leaves 0 to n-1 bytes.
      file.resize(random() % n);
      break;
    case 3: {
      how = "header field";
      const uint32_t extremes[] = {0, 1, 0xffff, 0x7fffffff, 0x80000000u, 0xffffffffu, 0xffff15a0u, 26000, 60000};
      // The field lands within the first 60 bytes.
      const size_t at = random() % std::min<size_t>(n > 4 ? n - 4 : 1, 60);
      const uint32_t v = extremes[random() % std::size(extremes)];
      // Each byte takes its shift from either byte order, chosen at random, so the written value
      // can mix the two orders.
      for (int i = 0; i < 4 && at + i < n; ++i) file[at + i] = char(v >> (8 * (random() % 2 ? i : 3 - i)));
      break;
    }
    default:
      how = "chunk field";
      // Without a usable chunk, the low bit of one random byte is flipped instead.
      if (!DamagePngChunk(file, random)) file[random() % n] ^= 1;
      break;
  }
  return file;
}

const char* StatusName(image::DecodeStatus status) {
  using S = image::DecodeStatus;
  switch (status) {
    case S::kDecoded: return "decoded";
    case S::kNoHelper: return "no helper";
    case S::kSpawnFailed: return "spawn failed";
    case S::kFailed: return "gave up";
    case S::kCrashed: return "crashed";
    case S::kTimedOut: return "timed out";
    case S::kBadStream: return "bad stream";
    case S::kBadSize: return "bad size";
    case S::kNoMemory: return "no memory";
    case S::kNotImage: return "not an image";
    case S::kTooLarge: return "too large";
    case S::kTruncated: return "truncated";
    case S::kBadMetadata: return "bad metadata";
    case S::kNoAccess: return "no access";
    case S::kCancelled: return "cancelled";
    case S::kDeclined: return "declined";
    case S::kOutOfTime: return "out of time";
  }
  // Any value outside the cases above prints as a question mark.
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SEED-FOLDER COUNT [OUT-FOLDER]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) seeds.push_back(entry.path().string());
  // Sorting the seeds together with the fixed seed below makes a run repeatable for the same
  // folder and count.
  std::sort(seeds.begin(), seeds.end());
  const int count = std::atoi(argv[2]);
  const std::string out = argc > 3 ? argv[3] : std::filesystem::temp_directory_path().string() + "/decode_fuzz";
  std::filesystem::create_directories(out);
  image::DecodeLimits limits;
  limits.timeoutMs = 5000;
  std::mt19937 random(20261216);
  // A helper that outlived its decode would be re-parented to this process and show up below.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);

  std::map<std::string, std::map<std::string, int>> outcomes;  // format -> outcome -> files
  struct Slow {
    double seconds;
    std::string file, outcome;
  };
  std::vector<Slow> slowest;
  int leftovers = 0;
  for (int i = 0; i < count; ++i) {
    // Seeds are taken round-robin, each extension deciding the damage kinds and the row it is
    // counted under.
    const std::string& seedPath = seeds[size_t(i) % seeds.size()];
    const std::string extension = std::filesystem::path(seedPath).extension().string();
    std::string how;
    const std::string damaged = Damage(ReadAll(seedPath), extension == ".png", random, how);
    char name[64];
    // Files are named by zero-padded index, for example /00042.
    std::snprintf(name, sizeof name, "/%05d", i);
    const std::string path = out + name + extension;
    WriteAll(path, damaged);
    image::DecodedImage decoded;
    const auto start = std::chrono::steady_clock::now();
    const image::DecodeStatus status = image::DecodeImageFile(path.c_str(), limits, decoded);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++outcomes[extension][StatusName(status)];
    slowest.push_back({seconds, path + " (" + how + ")", StatusName(status)});
    // Only the eight slowest decodes are kept, slowest first.
    std::sort(slowest.begin(), slowest.end(), [](const Slow& a, const Slow& b) { return a.seconds > b.seconds; });
    if (slowest.size() > 8) slowest.pop_back();
    errno = 0;
    // With WNOHANG, waitpid returns -1 with ECHILD only when no child exists at all. A running
    // child (0) or a reaped one (its pid) counts as a leftover.
    if (::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) ++leftovers;
    // Files that crash or hang the decoder are kept for a closer look; the rest go.
    if (status != image::DecodeStatus::kCrashed && status != image::DecodeStatus::kTimedOut) std::remove(path.c_str());
  }
  std::printf("%-6s %s\n", "format", "outcomes");
  for (const auto& [format, counts] : outcomes) {
    std::printf("%-6s", format.c_str());
    for (const auto& [outcome, files] : counts) std::printf("  %s %d", outcome.c_str(), files);
    std::printf("\n");
  }
  std::printf("slowest:\n");
  for (const Slow& s : slowest) std::printf("  %.2f s  %s  %s\n", s.seconds, s.outcome.c_str(), s.file.c_str());
  // The pause gives lingering helpers time to end before the final check.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  errno = 0;
  const bool anyLeft = ::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
  std::printf("decodes that left a process behind: %d\nprocesses left at the end: %s\n", leftovers,
              anyLeft ? "yes" : "none");
  return 0;
}
