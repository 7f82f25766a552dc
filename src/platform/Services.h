#pragma once
// The window-system services the core and the windows call, without any toolkit types.
// The program installs the Qt implementation; tests install CRecordingServices.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileDialogRequest {
  bool open = true;                 // Open dialog, or Save dialog
  std::string defaultExtension;     // appended to a typed name that has none ("bmp")
  std::string filter;               // "desc|pattern|desc|pattern||"
  std::string initialDirectory;
  std::string initialFileName;
  bool overwritePrompt = true;      // the Save dialog asks before replacing a file
  size_t filterIndex = 0;           // the filter chosen when the dialog opens
};

class CServices {
 public:
  virtual ~CServices() = default;

  // A modal message box with an OK button and the given caption; returns once the user has
  // dismissed it.
  virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
  // A modal question with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  virtual void Beep(int frequencyHz, int durationMs) = 0;
  // The chosen paths, or nothing when the user cancelled.
  virtual std::optional<std::vector<std::string>> RunFileDialog(const FileDialogRequest& request) = 0;
  // Dispatches at most one waiting window message; never waits. True when one was dispatched.
  virtual bool PumpOneMessage() = 0;
  // Opens a document or link with the desktop's standard opener; false when it could not.
  virtual bool OpenWithDesktop(const std::string& target) = 0;
  // Asks for a whole number from low to high, offering value; nothing when cancelled.
  virtual std::optional<int> AskNumber(const std::string& /*caption*/, const std::string& /*label*/, int /*value*/,
                                       int /*low*/, int /*high*/) {
    return std::nullopt;
  }
  // A choice the user made in an earlier run, or fallback when none was kept.
  virtual std::string ReadSetting(const std::string& /*key*/, const std::string& fallback) { return fallback; }
  // Keeps a choice for later runs.
  virtual void WriteSetting(const std::string& /*key*/, const std::string& /*value*/) {}
};

// The services in use. Defaults to services that show nothing, answer "No", cancel every
// dialog, keep no settings and have no messages, so the core works without a window system.
CServices& Services();
// Installs services; nullptr restores the silent defaults. The caller keeps ownership.
void SetServices(CServices* services);

// The process's current directory, read whole however long it is; empty if it cannot be read.
std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& directory);

// What the platform's file dialog does to a typed name: a name whose file part has no
// extension gets the default extension.
std::string ApplyDefaultExtension(const std::string& path, const std::string& defaultExtension);

// Splits "desc|pattern|desc|pattern||" into (description, pattern) pairs.
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter);

// The extension a file dialog gives a typed name while the filter at index is chosen: that
// filter's first "*.ext" pattern, so that "JPG files" writes a JPEG; fallback when the filter
// names no single extension ("*") or there is no such filter.
std::string ChosenFilterExtension(const std::string& filter, size_t index, const std::string& fallback);

// A filter's line in a file dialog: the description, then its patterns in parentheses, each
// once ("BMP files (*.bmp)"), also when the description already ends in them.
std::string FilterLabel(const std::string& description, const std::string& patterns);

}  // namespace platform
