#pragma once
// Reading back a number kept from an earlier run.

#include <charconv>
#include <string>

#include "platform/Services.h"

namespace editor {

// The kept number of the key when there is one, it reads whole and it lies within low..high;
// otherwise value stays as it is.
template <class Number>
void ReadKept(const char* key, Number low, Number high, Number& value) {
  const std::string text = platform::Services().ReadSetting(key, "");
  if (text.empty()) return;
  Number read{};
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (problem != std::errc() || end != text.data() + text.size() || !(read >= low && read <= high)) return;
  value = read;
}

}  // namespace editor
