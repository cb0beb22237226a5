// SPDX-License-Identifier: MIT
// The trailing index list of a block: a few indexes live inside the block
// (a path component rarely selects more than one or two items), more go to
// the heap with doubling growth.
#ifndef CONCORD_QUERY_BLOCK_INDEX_LIST_H_
#define CONCORD_QUERY_BLOCK_INDEX_LIST_H_

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace mxCOMNs {

class BlockIndexList {
 public:
  static constexpr uint32_t kInlineCapacity = 4;

  BlockIndexList() noexcept = default;
  BlockIndexList(const BlockIndexList&) = delete;
  BlockIndexList& operator=(const BlockIndexList&) = delete;
  ~BlockIndexList() { delete[] heap_; }

  uint32_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const uint32_t* data() const noexcept { return heap_ != nullptr ? heap_ : inline_; }
  const uint32_t* begin() const noexcept { return data(); }
  const uint32_t* end() const noexcept { return data() + size_; }
  uint32_t operator[](uint32_t position) const noexcept { return data()[position]; }

  // Appends; throws std::bad_alloc (or std::length_error at 2^32 - 1
  // entries) and then leaves the list as it was.
  void PushBack(uint32_t value) {
    if (size_ == capacity_) Grow();
    MutableData()[size_++] = value;
  }

  // Makes the list exactly one value; never allocates.
  void AssignOne(uint32_t value) noexcept {
    MutableData()[0] = value;
    size_ = 1;
  }

  void Clear() noexcept { size_ = 0; }

 private:
  uint32_t* MutableData() noexcept { return heap_ != nullptr ? heap_ : inline_; }

  void Grow() {
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    if (capacity_ == kMax) throw std::length_error("index list full");
    const uint32_t wanted = capacity_ > kMax / 2 ? kMax : capacity_ * 2;
    uint32_t* fresh = new uint32_t[wanted];
    std::memcpy(fresh, data(), size_ * sizeof(uint32_t));
    delete[] heap_;
    heap_ = fresh;
    capacity_ = wanted;
  }

  uint32_t* heap_ = nullptr;  // owned; null while the indexes fit inline
  uint32_t size_ = 0;
  uint32_t capacity_ = kInlineCapacity;
  uint32_t inline_[kInlineCapacity] = {};
};

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_BLOCK_INDEX_LIST_H_
