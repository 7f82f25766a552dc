/*
 * Keeps one process-wide pointer to the services in use, falling back to an object that does
 * nothing, and adds path and file-dialog filter helpers that need no window system. SetServices
 * swaps the pointer and Services dereferences it. SplitFilter turns the bar-separated filter
 * string into pairs, which ChosenFilterExtension reads by index; FilterLabel builds the line shown
 * for one pair.
 */
#include "Services.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace platform {
namespace {

// Each method answers as a refused or cancelled request (false, nullopt, nothing shown), so
// callers take their "No" or "Cancel" path. AskNumber, ReadSetting and WriteSetting keep the base
// class defaults.
class CSilentServices final : public CServices {
 public:
  void MessageBox(const std::string&, const std::string&) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void Beep(int, int) override {}
  std::optional<std::vector<std::string>> RunFileDialog(const FileDialogRequest&) override {
    return std::nullopt;
  }
  bool PumpOneMessage() override { return false; }
  bool OpenWithDesktop(const std::string&) override { return false; }
};

CSilentServices silentServices;
// Never null: SetServices maps nullptr back to silentServices, so Services() dereferences without
// a check.
CServices* installedServices = &silentServices;

}  // namespace

CServices& Services() { return *installedServices; }

void SetServices(CServices* services) {
  installedServices = services ? services : &silentServices;
}

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    // getcwd fails with ERANGE when the buffer is too small; the buffer then doubles (256, 512,
    // 1024 and so on) and the call repeats. Any other error gives an empty string.
    if (getcwd(buffer.data(), buffer.size())) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE) return {};
    buffer.assign(buffer.size() * 2, '\0');
  }
}

bool SetCurrentDirectory(const std::string& directory) {
  return !directory.empty() && chdir(directory.c_str()) == 0;
}

std::string ApplyDefaultExtension(const std::string& path, const std::string& defaultExtension) {
  if (path.empty() || defaultExtension.empty()) return path;
  // Both separators count, so "dir\\photo" and "dir/photo" both give the file part "photo". A dot
  // anywhere in that part, also a leading one, counts as an extension. A path ending in a
  // separator is returned unchanged.
  const size_t nameStart = path.find_last_of("/\\");
  const std::string name = nameStart == std::string::npos ? path : path.substr(nameStart + 1);
  if (name.empty() || name.find('.') != std::string::npos) return path;
  return path + "." + defaultExtension;
}

std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter) {
  std::vector<std::string> fields;
  size_t start = 0;
  // Example: "BMP|*.bmp|All|*||" gives the fields BMP, *.bmp, All and *, then stops at the empty
  // field between the two bars. An odd field left at the end has no partner, and the pairing loop
  // drops it.
  while (start < filter.size()) {
    const size_t bar = filter.find('|', start);
    const size_t end = bar == std::string::npos ? filter.size() : bar;
    if (end == start) break;  // the double bar ends the list
    fields.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) pairs.emplace_back(fields[i], fields[i + 1]);
  return pairs;
}

std::string ChosenFilterExtension(const std::string& filter, size_t index, const std::string& fallback) {
  const auto filters = SplitFilter(filter);
  if (index >= filters.size()) return fallback;
  const std::string& patterns = filters[index].second;
  // Only the text before the first ';' is read, so "*.jpg;*.jpeg" gives "jpg". "*", "*.*" and
  // "*.j?g" all give fallback.
  const std::string first = patterns.substr(0, patterns.find(';'));
  if (first.rfind("*.", 0) != 0) return fallback;
  const std::string extension = first.substr(2);
  if (extension.empty() || extension.find_first_of("*?.") != std::string::npos) return fallback;
  return extension;
}

std::string FilterLabel(const std::string& description, const std::string& patterns) {
  std::string shown = patterns;
  std::replace(shown.begin(), shown.end(), ';', ' ');
  std::string name = description;
  // Descriptions written for a dialog that shows no patterns carry their own.
  for (const std::string& own : {"(" + patterns + ")", "(" + shown + ")"}) {
    // Tries the raw form "(*.jpg;*.jpeg)" first, then the spaced form "(*.jpg *.jpeg)". It strips
    // at most one such suffix, and the trailing spaces after it, before appending the spaced form
    // once.
    if (name.size() >= own.size() && name.compare(name.size() - own.size(), own.size(), own) == 0) {
      name.erase(name.size() - own.size());
      break;
    }
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name + " (" + shown + ")";
}

}  // namespace platform
