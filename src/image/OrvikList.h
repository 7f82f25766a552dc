#pragma once
// An owning doubly linked list with two overridable hooks and built-in consistency messages.

#include <cstdint>
#include <new>

#include "platform/Services.h"

namespace image {

inline constexpr const char* kDeleteListError =
    "Error in COrvikList<>::t_DeleteList()!\r\n(insufficient elements deleted)";
inline constexpr const char* kIndexRangeError =
    "Ooops! Index range error in COrvikList<>::operator[].\r\nApp will probably crash now.";

template <typename T>
class COrvikList {
 public:
  struct Node {
    T value;
    Node* prev = nullptr;
    Node* next = nullptr;
  };

  COrvikList() { ResetFields(); }
  COrvikList(const COrvikList&) = delete;
  COrvikList& operator=(const COrvikList&) = delete;
  // Called in the destructor, the base class's OnChange applies from here on.
  virtual ~COrvikList() { t_DeleteList(); }

  // Called after every insertion and after every emptying.
  virtual void OnChange() {}
  // The state of a new list; frees nothing.
  virtual void Reset() { ResetFields(); }

  // Links a copy of value in after node, or at the front when node is none. Returns the new
  // node, or none (with nothing changed) when it cannot be allocated.
  Node* InsertAfter(Node* node, const T& value) {
    Node* added = new (std::nothrow) Node{value, node, node ? node->next : head};
    if (!added) return nullptr;
    if (added->next) added->next->prev = added;
    else tail = added;
    if (node) node->next = added;
    else head = added;
    ++count;
    OnChange();
    return added;
  }
  Node* Append(const T& value) { return InsertAfter(tail, value); }

  // Index of the first element equal to value, or -1.
  int32_t Find(const T& value) const {
    int32_t index = 0;
    for (const Node* node = head; node; node = node->next, ++index) {
      if (Equal(node->value, value)) return index;
    }
    return -1;
  }

  // Deletes every node; returns how many, or -1 (after its message) when that differs from
  // count. The list is empty afterwards in every case.
  int32_t t_DeleteList() {
    if (count <= 0 && !head && !tail) return 0;
    int32_t deleted = 0;
    for (Node* node = head; node;) {
      Node* next = node->next;
      delete node;
      node = next;
      ++deleted;
    }
    const bool consistent = deleted == count;
    if (!consistent) platform::Services().MessageBox(kDeleteListError, "");
    count = 0;
    head = tail = nullptr;
    OnChange();
    return consistent ? deleted : -1;
  }

  // The element at index, walking from the nearer end. Out of range it shows its message and
  // yields an empty stand-in instead of touching any node.
  T& operator[](int32_t index) {
    if (index < 0 || index >= count) {
      platform::Services().MessageBox(kIndexRangeError, "");
      outOfRange = T();
      return outOfRange;
    }
    Node* node;
    if (index < count / 2) {
      node = head;
      for (int32_t step = 0; step < index; ++step) node = node->next;
    } else {
      node = tail;
      for (int32_t step = 0; step < count - 1 - index; ++step) node = node->prev;
    }
    return node->value;
  }

  int32_t count;
  Node* head;
  Node* tail;
  bool unique;

 private:
  void ResetFields() {
    unique = true;
    count = 0;
    head = tail = nullptr;
  }
  static bool Equal(const T& a, const T& b) {
    if constexpr (requires { a.SameText(b); }) {
      return a.SameText(b);
    } else {
      return a == b;
    }
  }
  T outOfRange{};
};

}  // namespace image
