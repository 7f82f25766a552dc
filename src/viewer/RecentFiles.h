#pragma once
// The files File/Open Recent offers: the last ones loaded or saved, most recent first, each
// once, at most ten; kept between runs as one setting, a path a line.

#include <string>
#include <vector>

namespace viewer {

class CRecentFiles {
 public:
  static constexpr size_t kLimit = 10;

  // Puts the path first, taking it out of where it was; the oldest beyond the limit go.
  void Add(const std::string& path);
  const std::vector<std::string>& Paths() const { return paths; }
  // The list as a setting's value and back; blank lines and repeats are left out.
  std::string Joined() const;
  void Split(const std::string& joined);

 private:
  std::vector<std::string> paths;
};

}  // namespace viewer
