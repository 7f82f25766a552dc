/*
 * Keeps recent paths newest first, without duplicates and capped at kLimit, and stores them as one
 * newline-joined string, which is why a path containing a newline is refused.
 */
#include "viewer/RecentFiles.h"

#include <algorithm>
#include <sstream>

namespace viewer {

void CRecentFiles::Add(const std::string& path) {
  if (path.empty() || path.find('\n') != std::string::npos) return;
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
  paths.insert(paths.begin(), path);
  if (paths.size() > kLimit) paths.resize(kLimit);
}

std::string CRecentFiles::Joined() const {
  std::string joined;
  for (const std::string& path : paths) joined += (joined.empty() ? "" : "\n") + path;
  return joined;
}

void CRecentFiles::Split(const std::string& joined) {
  paths.clear();
  std::istringstream lines(joined);
  std::string line;
  // Read oldest last, so that adding from the end keeps the order.
  std::vector<std::string> read;
  while (std::getline(lines, line)) read.push_back(line);
  // Add drops empty lines and keeps a repeated path once, at its newer place: lines a, b, a come
  // back as a, b.
  for (auto it = read.rbegin(); it != read.rend(); ++it) Add(*it);
}

}  // namespace viewer
