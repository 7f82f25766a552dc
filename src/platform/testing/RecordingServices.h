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
  // Records the question and gives the next queued answer; an empty queue cancels.
  std::optional<int> AskNumber(const std::string& caption, const std::string& label, int value, int low,
                               int high) override;
  std::string ReadSetting(const std::string& key, const std::string& fallback) override;
  void WriteSetting(const std::string& key, const std::string& value) override;

  // What a person typed or picked in the next file dialogs, with the filter they chose (its
  // index in the request's filter; none keeps the one the dialog offered); nothing in the queue
  // cancels. A typed name gets the chosen filter's extension as the real dialog gives it.
  void QueueDialogAnswer(std::optional<std::string> path, std::optional<size_t> filterIndex = std::nullopt) {
    dialogAnswers.push_back({std::move(path), filterIndex});
  }
  // Drops the answers no dialog took (the command that would have asked was refused).
  void ForgetDialogAnswers() { dialogAnswers.clear(); }

  std::vector<Message> messages;
  std::vector<std::string> questions;
  struct NumberQuestion {
    std::string label;
    int value, low, high;
  };
  std::vector<NumberQuestion> numberQuestions;
  std::deque<int> numberAnswers;
  bool answerYes = false;
  std::vector<Beeped> beeps;
  std::vector<FileDialogRequest> dialogs;
  // The filter chosen in each answered dialog, as an index into its request's filter.
  std::vector<size_t> chosenFilters;
  std::vector<std::string> opened;
  bool openSucceeds = true;
  int pumpCalls = 0;
  // Called from PumpOneMessage, standing in for the handler of a waiting message.
  std::function<void()> onPump;
  // Called from MessageBox while the box would be up, after it is recorded.
  std::function<void(const Message&)> onMessage;
  // The kept settings, as a later run would find them.
  std::map<std::string, std::string> settings;

 private:
  struct Answer {
    std::optional<std::string> path;
    std::optional<size_t> filterIndex;
  };
  std::deque<Answer> dialogAnswers;
};

}  // namespace platform
