/*
 * Keeps a heap C string sized to its text: Assign copies in through Reallocate, or through a fresh
 * copy when the source lies inside the current text, and Append builds a new joined buffer. A
 * failed allocation frees the text and yields null, except in Assign from its own text, which
 * keeps the text as it was.
 */
#include "image/GrowString.h"

#include <cstring>
#include <strings.h>

#include "image/Allocation.h"

namespace image {

const char* CGrowString::Assign(const char* source) {
  if (!source) {
    Free();
    return nullptr;
  }
  const size_t length = std::strlen(source);
  // A source equal to text + strlen(text) points at the terminator, an empty tail, so the bound is
  // inclusive.
  const bool insideOwnBuffer = text && source >= text && source <= text + std::strlen(text);
  if (insideOwnBuffer) {
    // Reallocating would move or cut the source: go through a copy, and keep the text on failure.
    char* copy = static_cast<char*>(AllocZeroed(length + 1, 1));
    if (!copy) return text;
    std::memcpy(copy, source, length + 1);
    Free();
    text = copy;
    return text;
  }
  char* buffer = static_cast<char*>(Reallocate(text, length + 1));
  if (!buffer) {
    Free();
    return nullptr;
  }
  text = buffer;
  std::memcpy(text, source, length + 1);
  return text;
}

const char* CGrowString::Append(const char* source) {
  if (!source || !*source) return text;
  if (!text) return Assign(source);
  const size_t own = std::strlen(text), extra = std::strlen(source);
  char* joined = static_cast<char*>(AllocZeroed(own + extra + 1, 1));
  if (!joined) {
    Free();
    return nullptr;
  }
  std::memcpy(joined, text, own);
  std::memcpy(joined + own, source, extra + 1);
  Release(text);
  text = joined;  // exactly sized already: assigning it again would only copy it once more
  return text;
}

void CGrowString::Reserve(int32_t size) {
  if (size < 1) {
    Free();
    return;
  }
  char* buffer = static_cast<char*>(Reallocate(text, size_t(size)));
  if (!buffer) {
    Free();
    return;
  }
  text = buffer;
  // Byte 0 makes the text empty, and the last byte guarantees a terminator whatever the buffer
  // held between them.
  text[0] = '\0';
  text[size - 1] = '\0';
}

void CGrowString::Free() {
  Release(text);
  text = nullptr;
}

bool CGrowString::SameText(const CGrowString& other) const {
  return text && other.text && strcasecmp(text, other.text) == 0;
}

}  // namespace image
