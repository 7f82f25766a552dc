#pragma once
// The window-system services on Qt: message boxes, beeps, file dialogs, the message pump,
// the desktop's opener, and the text of the drawing contexts.

#include "platform/DrawContext.h"
#include "platform/Services.h"

namespace platform {

class CQtServices : public CServices {
 public:
  // An empty caption shows the application's name.
  void MessageBox(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  // Qt has no tone generator: the frequency and duration only reach the interface.
  void Beep(int frequencyHz, int durationMs) override;
  // Qt's own dialog, never the desktop's, so that it works the same under any display.
  std::optional<std::vector<std::string>> RunFileDialog(const FileDialogRequest& request) override;
  // Collects the toolkit's pending events into the message queue, then dispatches the first
  // waiting message without pre-translation. Never waits.
  bool PumpOneMessage() override;
  bool OpenWithDesktop(const std::string& target) override;
  std::optional<int> AskNumber(const std::string& caption, const std::string& label, int value, int low,
                               int high) override;
  // Kept by QSettings under the application's name, in the user's configuration.
  std::string ReadSetting(const std::string& key, const std::string& fallback) override;
  void WriteSetting(const std::string& key, const std::string& value) override;
};

// Text in the application's font, black on white.
class CQtTextRenderer : public CTextRenderer {
 public:
  Point Measure(const std::string& text) override;
  void Draw(CDib& bitmap, const Rect& clip, const Rect& box, const std::string& text, bool centre) override;
};

// Installs the Qt services, the text renderer and the queue's hook into Qt's event loop, for
// the lifetime of the object. Needs a QApplication.
class CQtPlatform {
 public:
  CQtPlatform();
  ~CQtPlatform();
  CQtPlatform(const CQtPlatform&) = delete;
  CQtPlatform& operator=(const CQtPlatform&) = delete;

  CQtServices services;
  CQtTextRenderer text;
};

// Makes messages left waiting in the queue reach their windows from Qt's event loop; needs a
// QApplication.
void ConnectMessageQueue();

}  // namespace platform
