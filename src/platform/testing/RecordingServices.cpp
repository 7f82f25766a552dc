/*
 * Test double for the platform services: each call is appended to a public record, and file
 * dialogs and number prompts take their answers from queues the test fills beforehand, an empty
 * queue meaning cancel. The constructor installs the object as the current services and the
 * destructor removes it.
 */
#include "RecordingServices.h"

namespace platform {

CRecordingServices::CRecordingServices() { SetServices(this); }
CRecordingServices::~CRecordingServices() { SetServices(nullptr); }

void CRecordingServices::MessageBox(const std::string& text, const std::string& caption) {
  messages.push_back({text, caption});
  if (onMessage) onMessage(messages.back());
}

bool CRecordingServices::AskYesNo(const std::string& text, const std::string&) {
  questions.push_back(text);
  return answerYes;
}

void CRecordingServices::Beep(int frequencyHz, int durationMs) { beeps.push_back({frequencyHz, durationMs}); }

std::optional<std::vector<std::string>> CRecordingServices::RunFileDialog(const FileDialogRequest& request) {
  dialogs.push_back(request);
  // An empty answer queue acts as a cancelled dialog; the request has already been recorded above.
  if (dialogAnswers.empty()) return std::nullopt;
  Answer answer = std::move(dialogAnswers.front());
  dialogAnswers.pop_front();
  // A queued answer without a path also cancels and records no chosen filter, so chosenFilters can
  // be shorter than dialogs.
  if (!answer.path) return std::nullopt;
  // An answer without a filter index keeps the request's own: request index 2 with a nullopt
  // answer gives 2.
  const size_t filterIndex = answer.filterIndex.value_or(request.filterIndex);
  chosenFilters.push_back(filterIndex);
  const std::string extension = ChosenFilterExtension(request.filter, filterIndex, request.defaultExtension);
  return std::vector<std::string>{ApplyDefaultExtension(*answer.path, extension)};
}

bool CRecordingServices::PumpOneMessage() {
  ++pumpCalls;
  if (onPump) onPump();
  // Returns whether a handler is set, so with no onPump the pump reports that nothing was
  // dispatched.
  return bool(onPump);
}

bool CRecordingServices::OpenWithDesktop(const std::string& target) {
  opened.push_back(target);
  return openSucceeds;
}

std::optional<int> CRecordingServices::AskNumber(const std::string&, const std::string& label, int value, int low,
                                                int high) {
  numberQuestions.push_back({label, value, low, high});
  if (numberAnswers.empty()) return std::nullopt;
  const int answer = numberAnswers.front();
  numberAnswers.pop_front();
  return answer;
}

std::string CRecordingServices::ReadSetting(const std::string& key, const std::string& fallback) {
  const auto found = settings.find(key);
  return found == settings.end() ? fallback : found->second;
}

void CRecordingServices::WriteSetting(const std::string& key, const std::string& value) { settings[key] = value; }

}  // namespace platform
