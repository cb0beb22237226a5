// SPDX-License-Identifier: MIT
// A NUL-terminated UTF-16 text that keeps up to N code units inside the
// object and goes to the heap only beyond that, so that a typical block
// (one short component, a short name, a language) costs one allocation.
#ifndef CONCORD_QUERY_SMALL_TEXT_H_
#define CONCORD_QUERY_SMALL_TEXT_H_

#include <cstddef>
#include <cstring>
#include <new>

namespace mxCOMNs {

template <std::size_t N>
class SmallText {
 public:
  SmallText() noexcept { inline_[0] = u'\0'; }
  SmallText(const SmallText&) = delete;
  SmallText& operator=(const SmallText&) = delete;
  ~SmallText() { delete[] heap_; }

  const char16_t* c_str() const noexcept { return heap_ != nullptr ? heap_ : inline_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // Replaces the text; null counts as empty. Throws std::bad_alloc and then
  // leaves the old text in place. The source may point into this object.
  void Assign(const char16_t* text) {
    std::size_t length = 0;
    if (text != nullptr) {
      while (text[length] != u'\0') ++length;
    }
    if (length <= N) {
      // memmove: the source may be our own inline buffer.
      std::memmove(inline_, text != nullptr ? text : inline_, length * sizeof(char16_t));
      inline_[length] = u'\0';
      delete[] heap_;  // after the copy: the source may have been the heap buffer
      heap_ = nullptr;
    } else {
      char16_t* fresh = new char16_t[length + 1];
      std::memcpy(fresh, text, length * sizeof(char16_t));
      fresh[length] = u'\0';
      delete[] heap_;
      heap_ = fresh;
    }
    size_ = length;
  }

  void Clear() noexcept {
    delete[] heap_;
    heap_ = nullptr;
    inline_[0] = u'\0';
    size_ = 0;
  }

 private:
  char16_t* heap_ = nullptr;  // owned; null while the text fits inline
  std::size_t size_ = 0;
  char16_t inline_[N + 1];
};

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_SMALL_TEXT_H_
