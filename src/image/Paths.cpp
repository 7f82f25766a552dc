#include "image/Paths.h"

#include <cctype>
#include <cstring>
#include <string>

namespace image {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

struct SplitPath {
  std::string drive, directory, name, extension;
};

// Drive, directory (with its trailing separator), file name and extension (with its dot).
SplitPath Split(const std::string& path) {
  SplitPath parts;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    parts.drive = path.substr(0, 2);
    start = 2;
  }
  size_t nameStart = start;
  for (size_t i = start; i < path.size(); ++i) {
    if (IsSeparator(path[i])) nameStart = i + 1;
  }
  parts.directory = path.substr(start, nameStart - start);
  const std::string file = path.substr(nameStart);
  const size_t dot = file.find_last_of('.');
  parts.name = dot == std::string::npos ? file : file.substr(0, dot);
  parts.extension = dot == std::string::npos ? std::string() : file.substr(dot);
  return parts;
}

std::string Trimmed(std::string text) {
  TrimSeparators(text.data(), true);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Steps shared by DirectoryOf and ReplaceExtension: trim, make "." and ".." directories, split.
SplitPath SplitTrimmed(const char* path) {
  std::string copy = Trimmed(path);
  if (copy == "." || copy == "..") copy += "/";
  return Split(copy);
}

// Drive and directory without trailing separators; a directory that is only the root keeps
// its one separator, since an empty directory would name the current one instead.
std::string DirectoryPart(const SplitPath& parts) {
  std::string directory = Trimmed(parts.drive + parts.directory);
  if (directory.empty() && !parts.directory.empty()) directory = parts.directory.substr(0, 1);
  return directory;
}

}  // namespace

void TrimSeparators(char* text, bool slashToo) {
  if (!text) return;
  size_t length = std::strlen(text);
  while (length > 0) {
    const char last = text[length - 1];
    if (last != '\t' && last != '\n' && last != '\r' && last != '\\' && !(slashToo && last == '/')) break;
    text[--length] = '\0';
  }
}

CGrowString DirectoryOf(const char* path) {
  CGrowString result;
  if (path) result.Assign(DirectoryPart(SplitTrimmed(path)).c_str());
  return result;
}

void ReplaceExtension(CGrowString& s, const char* extension) {
  if (!s.text) return;
  const std::string path = s.text;
  const SplitPath parts = SplitTrimmed(path.c_str());
  const bool newExtension = extension && *extension;
  if (parts.extension.empty()) {
    if (newExtension) {
      s.Append(".");
      s.Append(extension);
    }
    return;
  }
  std::string result = DirectoryPart(parts);
  // Join with the separator the path itself uses; a bare file name stays bare rather than
  // becoming a path from the root.
  if (!result.empty() && !IsSeparator(result.back())) {
    const size_t lastSeparator = path.find_last_of("/\\");
    result += lastSeparator == std::string::npos ? '/' : path[lastSeparator];
  }
  result += parts.name;
  if (newExtension) result += std::string(".") + extension;
  s.Assign(result.c_str());
}

}  // namespace image
