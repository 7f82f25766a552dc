#pragma once
// Moving values between a dialog's controls and its members, with validation: a field that
// cannot be read, or a number outside its range, brings up the standard prompt, puts the focus
// back into the field and stops the exchange. Written against a small target interface so that
// the values can be exercised without a window.

#include <cstdint>
#include <string>
#include <vector>

namespace editor {

class CExchangeTarget {
 public:
  virtual ~CExchangeTarget() = default;
  virtual std::string GetItemText(unsigned id) const = 0;
  virtual void SetItemText(unsigned id, const std::string& text) = 0;
  // Focus into the control, its text selected.
  virtual void GotoItem(unsigned id) = 0;
};

struct CDataExchange {
  CDataExchange(CExchangeTarget& target, bool saveAndValidate) : target(target), saveAndValidate(saveAndValidate) {}
  // Shows the prompt, returns the focus to the last field exchanged and stops the exchange.
  void Fail(const std::string& prompt);

  CExchangeTarget& target;
  bool saveAndValidate;
  bool failed = false;
  unsigned lastItem = 0;
};

// Control text to member (saveAndValidate) or member to control text. The number is written
// as the shortest text that reads back to it ("0.0004", "2").
void ExchangeText(CDataExchange& dx, unsigned id, uint32_t& value);
void ExchangeText(CDataExchange& dx, unsigned id, double& value);
// A choice by its text: choices[value] is shown; reading back takes the index of the text shown,
// and a text that is none of them keeps the value.
void ExchangeChoice(CDataExchange& dx, unsigned id, int& value, const std::vector<std::string>& choices);
// A check box: its text is "1" when checked and "0" when not.
void ExchangeCheck(CDataExchange& dx, unsigned id, bool& value);
// Range checks of the field exchanged last; only while saving.
void ValidateRange(CDataExchange& dx, uint32_t value, uint32_t low, uint32_t high);
void ValidateRange(CDataExchange& dx, double value, double low, double high);

// The prompts.
std::string FormatNumber(double value);
inline constexpr const char* kPromptUnsigned = "Please enter a positive integer.";
inline constexpr const char* kPromptNumber = "Please enter a number.";
std::string IntegerRangePrompt(uint32_t low, uint32_t high);
std::string NumberRangePrompt(double low, double high);

}  // namespace editor
