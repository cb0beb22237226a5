// SPDX-License-Identifier: MIT
// A NUL-terminated text of 16-bit code units that keeps up to N code units
// inline and moves to the heap only beyond that, so that parsing ordinary
// paths allocates nothing while paths and components of any length still fit.
#ifndef CONCORD_QUERY_QUERY_TEXT_BUFFER_H_
#define CONCORD_QUERY_QUERY_TEXT_BUFFER_H_

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

namespace mxCOMNs {

template <size_t N>
class QueryTextBuffer {
 public:
  QueryTextBuffer() noexcept { inline_[0] = u'\0'; }
  QueryTextBuffer(const QueryTextBuffer&) = delete;
  QueryTextBuffer& operator=(const QueryTextBuffer&) = delete;

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const char16_t* c_str() const noexcept { return data_; }
  char16_t* data() noexcept { return data_; }
  char16_t operator[](size_t i) const noexcept { return data_[i]; }
  std::u16string_view view() const noexcept { return {data_, size_}; }

  void clear() noexcept {
    size_ = 0;
    data_[0] = u'\0';
  }

  // Throws std::bad_alloc when the text does not fit in memory.
  void assign(std::u16string_view text) {
    if (text.size() > capacity_) Grow(text.size(), /*keep=*/false);
    if (!text.empty()) std::memmove(data_, text.data(), text.size() * sizeof(char16_t));
    size_ = text.size();
    data_[size_] = u'\0';
  }

  void push_back(char16_t unit) {
    if (size_ == capacity_) Grow(GrownCapacity(size_ + 1), /*keep=*/true);
    data_[size_++] = unit;
    data_[size_] = u'\0';
  }

  // Replaces count code units at pos (pos + count <= size) by text, which
  // must not point into this buffer.
  void replace(size_t pos, size_t count, std::u16string_view text) {
    const size_t tail = size_ - pos - count;
    if (text.size() > std::numeric_limits<size_t>::max() / 2 - (size_ - count)) {
      throw std::bad_alloc();
    }
    const size_t new_size = size_ - count + text.size();
    if (new_size > capacity_) {
      // Build the result in fresh storage: the old text stays readable.
      const size_t capacity = GrownCapacity(new_size);
      std::unique_ptr<char16_t[]> fresh(new char16_t[capacity + 1]);
      std::memcpy(fresh.get(), data_, pos * sizeof(char16_t));
      std::memcpy(fresh.get() + pos, text.data(), text.size() * sizeof(char16_t));
      std::memcpy(fresh.get() + pos + text.size(), data_ + pos + count, tail * sizeof(char16_t));
      heap_ = std::move(fresh);
      data_ = heap_.get();
      capacity_ = capacity;
    } else {
      std::memmove(data_ + pos + text.size(), data_ + pos + count, tail * sizeof(char16_t));
      if (!text.empty()) std::memcpy(data_ + pos, text.data(), text.size() * sizeof(char16_t));
    }
    size_ = new_size;
    data_[size_] = u'\0';
  }

 private:
  size_t GrownCapacity(size_t needed) const {
    if (needed > std::numeric_limits<size_t>::max() / (2 * sizeof(char16_t)) - 1) {
      throw std::bad_alloc();
    }
    return needed > capacity_ * 2 ? needed : capacity_ * 2;
  }

  void Grow(size_t capacity, bool keep) {
    std::unique_ptr<char16_t[]> fresh(new char16_t[capacity + 1]);
    if (keep) std::memcpy(fresh.get(), data_, (size_ + 1) * sizeof(char16_t));
    heap_ = std::move(fresh);
    data_ = heap_.get();
    capacity_ = capacity;
  }

  char16_t inline_[N + 1];
  std::unique_ptr<char16_t[]> heap_;
  char16_t* data_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = N;
};

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_QUERY_TEXT_BUFFER_H_
