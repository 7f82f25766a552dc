#pragma once
// Services for tests: records everything the user would see or hear, answers dialogs from a
// script, and counts message-pump calls. Installs itself for its lifetime.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace platform {

class CRecordingServices : public CServices {
 public:
  struct Message {
    std::string text;
    std::string caption;
  };
  struct Beeped {
    int frequencyHz;
    int durationMs;
  };

  CRecordingServices();
  ~CRecordingServices() override;

  void MessageBox(const std::string& text, const std::string& caption) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void Beep(int frequencyHz, int durationMs) override;
  std::optional<std::vector<std::string>> RunFileDialog(const FileDialogRequest& request) override;
  bool PumpOneMessage() override;
  bool OpenWithDesktop(const std::string& target) override;
  std::string ReadSetting(const std::string& key, const std::string& fallback) override;
  void WriteSetting(const std::string& key, const std::string& value) override;

  // What a person typed or picked in the next file dialogs; nothing in the queue cancels.
  // A typed name gets the default extension as the real dialog gives it.
  void QueueDialogAnswer(std::optional<std::string> path) { dialogAnswers.push_back(std::move(path)); }

  std::vector<Message> messages;
  std::vector<std::string> questions;
  bool answerYes = false;
  std::vector<Beeped> beeps;
  std::vector<FileDialogRequest> dialogs;
  std::vector<std::string> opened;
  bool openSucceeds = true;
  int pumpCalls = 0;
  // Called from PumpOneMessage, standing in for the handler of a waiting message.
  std::function<void()> onPump;
  // The kept settings, as a later run would find them.
  std::map<std::string, std::string> settings;

 private:
  std::deque<std::optional<std::string>> dialogAnswers;
};

}  // namespace platform
