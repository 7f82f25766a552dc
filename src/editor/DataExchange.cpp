/*
 * Parses and formats the text of dialog fields for the exchange functions declared alongside. Each
 * Exchange function returns at once if the exchange has already failed, and otherwise records its
 * control as the last item. When loading, it writes the member into the control; when saving, it
 * reads the control back and calls Fail on unreadable text, leaving the member untouched.
 * ValidateRange checks the value just read, so it must follow the Exchange call for the same
 * field. Fail then puts the focus back into that field.
 */
#include "editor/DataExchange.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Services.h"

namespace editor {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsSpace(text[first])) ++first;
  while (last > first && IsSpace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Only decimal digits are accepted after trimming, so a sign, a decimal point or an empty field
// fails. At most 10 digits are summed in 64 bits, so "4294967296" is rejected by the range test
// instead of wrapping.
bool ParseUnsigned(const std::string& text, uint32_t& value) {
  const std::string t = Trimmed(text);
  if (t.empty() || t.size() > 10) return false;
  uint64_t result = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + uint64_t(c - '0');
  }
  if (result > UINT32_MAX) return false;
  value = uint32_t(result);
  return true;
}

bool ParseNumber(const std::string& text, double& value) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double result = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be used: "3x" stops at the x and fails. ERANGE, set on overflow
  // and also on underflow such as "1e-400", fails too, and "inf" or "nan", which strtod accepts,
  // fail the finiteness test.
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(result)) return false;
  value = result;
  return true;
}

}  // namespace

void CDataExchange::Fail(const std::string& prompt) {
  platform::Services().MessageBox(prompt, "");
  // A lastItem of 0 means no field has been exchanged yet, so the focus is left where it is.
  if (lastItem) target.GotoItem(lastItem);
  failed = true;
}

std::string FormatNumber(double value) {
  // Plain notation wherever %g would give it with enough digits: 100, not 1e+02.
  const double magnitude = std::fabs(value);
  // Outside 1e-4 to 1e15, %g gives the exponent form at every digit count, so it is allowed there.
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e15);
  // The first digit count that reads back exactly wins. For 100: "%.1g" and "%.2g" both give
  // "1e+02", which is skipped, and "%.3g" gives "100". For 0.1, one digit already reads back.
  for (int digits = 1; digits <= 17; ++digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (plain && std::string(text).find('e') != std::string::npos) continue;
    if (std::strtod(text, nullptr) == value) return text;
  }
  // Reached for NaN, which never compares equal to what it reads back as.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string IntegerRangePrompt(uint32_t low, uint32_t high) {
  return "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

std::string NumberRangePrompt(double low, double high) {
  return "Please enter a number between " + FormatNumber(low) + " and " + FormatNumber(high) + ".";
}

void ExchangeText(CDataExchange& dx, unsigned id, uint32_t& value) {
  if (dx.failed) return;
  dx.lastItem = id;
  if (!dx.saveAndValidate) {
    dx.target.SetItemText(id, std::to_string(value));
    return;
  }
  uint32_t read = 0;
  if (!ParseUnsigned(dx.target.GetItemText(id), read)) {
    dx.Fail(kPromptUnsigned);
    return;
  }
  value = read;
}

void ExchangeText(CDataExchange& dx, unsigned id, double& value) {
  if (dx.failed) return;
  dx.lastItem = id;
  if (!dx.saveAndValidate) {
    dx.target.SetItemText(id, FormatNumber(value));
    return;
  }
  double read = 0.0;
  if (!ParseNumber(dx.target.GetItemText(id), read)) {
    dx.Fail(kPromptNumber);
    return;
  }
  value = read;
}

void ExchangeChoice(CDataExchange& dx, unsigned id, int& value, const std::vector<std::string>& choices) {
  if (dx.failed) return;
  dx.lastItem = id;
  if (!dx.saveAndValidate) {
    // An index outside the list leaves the control's text as it was.
    if (value >= 0 && size_t(value) < choices.size()) dx.target.SetItemText(id, choices[size_t(value)]);
    return;
  }
  const std::string shown = dx.target.GetItemText(id);
  // There is no break, so if two choices share a text the later index wins.
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == shown) value = int(i);
  }
}

void ExchangeCheck(CDataExchange& dx, unsigned id, bool& value) {
  if (dx.failed) return;
  dx.lastItem = id;
  if (!dx.saveAndValidate) {
    dx.target.SetItemText(id, value ? "1" : "0");
    return;
  }
  // Any other text (no such control) keeps the value.
  const std::string shown = dx.target.GetItemText(id);
  if (shown == "1" || shown == "0") value = shown == "1";
}

void ValidateRange(CDataExchange& dx, uint32_t value, uint32_t low, uint32_t high) {
  if (dx.failed || !dx.saveAndValidate) return;
  // A failed read has nothing to check, and loading never validates.
  if (value < low || value > high) dx.Fail(IntegerRangePrompt(low, high));
}

void ValidateRange(CDataExchange& dx, double value, double low, double high) {
  if (dx.failed || !dx.saveAndValidate) return;
  if (value < low || value > high) dx.Fail(NumberRangePrompt(low, high));
}

}  // namespace editor
