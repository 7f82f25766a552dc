#pragma once
// A character string that owns exactly as much heap memory as its text needs: the length of
// the text plus one byte, or no buffer at all.

#include <cstdint>

namespace image {

class CGrowString {
 public:
  CGrowString() = default;
  explicit CGrowString(const char* source) { Assign(source); }
  CGrowString(const CGrowString& other) { Assign(other.text); }
  CGrowString& operator=(const CGrowString& other) {
    Assign(other.text);
    return *this;
  }
  ~CGrowString() { Free(); }

  // Copies source in (its own text or a tail of it included); none frees the buffer.
  // Returns the new text, or none when the buffer cannot be had.
  const char* Assign(const char* source);
  // Appends source; an empty or absent source changes nothing.
  const char* Append(const char* source);
  // A buffer of size bytes holding the empty text (no buffer for a size below 1).
  void Reserve(int32_t size);
  void Free();

  const char* Text() const { return text; }
  bool IsEmpty() const { return !text || !*text; }
  // Equal texts ignoring letter case; a string without text equals nothing.
  bool SameText(const CGrowString& other) const;

  char* text = nullptr;
};

}  // namespace image
