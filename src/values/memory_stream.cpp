// SPDX-License-Identifier: MIT
#include "values/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "runtime/checked_arithmetic.h"
#include "runtime/com_ptr.h"
#include "runtime/result_guard.h"

namespace mxCOMNs {

// Keeps a byte stream in one vector, with a position that must not pass the content's end. Read,
// Write and Seek work from that position; growth goes through GrowTo, which rounds the storage up
// but sets the content to the exact size asked. With granularity 1024, a size of 1500 leaves a
// remainder of 476 and a pad of 548, so 2048 bytes are reserved and the content is 1500 long.
// Pointers into the storage hold only until it is replaced, so Write copies aliased input before
// it grows.
int32_t CmxMemoryStream::GrowTo(uint64_t n) {
  uint64_t wanted = n;
  // A granularity of 0 turns rounding off and must be tested first, since the remainder would
  // divide by zero. An exact multiple is skipped because its pad would be a whole extra unit.
  if (granularity_ != 0 && n % granularity_ != 0) {
    const uint64_t pad = granularity_ - n % granularity_;
    if (!CheckedAdd(n, pad, &wanted)) return MX_E_OUTOFMEMORY;
  }
  // Above max_size the allocator would not even be asked.
  if (wanted > content_.max_size()) return MX_E_OUTOFMEMORY;
  // Storage is only ever added here, so shrinking the content keeps the capacity for later writes.
  if (content_.capacity() < wanted) {
    const int32_t reserved = GuardedCall(kValueGuard, [&] {
      content_.reserve(static_cast<size_t>(wanted));
      return MX_S_OK;
    });
    if (CMX_FAILED(reserved)) return reserved;
  }
  // Within the capacity: no allocation, and the bytes gained are zero.
  content_.resize(static_cast<size_t>(n), 0);
  // Shrinking may leave the position past the new end; the subtractions in Read and Write rely on
  // it never being there.
  position_ = std::min(position_, n);
  return MX_S_OK;
}

// Swapping with an empty vector gives the memory back, which clear() would not do.
void CmxMemoryStream::FreeStorage() {
  std::vector<uint8_t>().swap(content_);
  position_ = 0;
}

int32_t CmxMemoryStream::Read(void* buffer, uint64_t count, uint64_t* read) {
  if (buffer == nullptr) return MX_E_POINTER;
  uint64_t done = 0;
  // At the end of the content this result stands, even for a count of 0. A partial read succeeds:
  // with 10 bytes and position 8, asking for 5 copies 2.
  int32_t result = MX_E_OUTOFRANGE;
  if (position_ < content_.size()) {
    done = std::min<uint64_t>(count, content_.size() - position_);
    std::memcpy(buffer, content_.data() + position_, static_cast<size_t>(done));
    position_ += done;
    result = MX_S_OK;
  }
  if (read != nullptr) *read = done;
  return result;
}

int32_t CmxMemoryStream::Write(const void* data, uint64_t count, uint64_t* written) {
  if (data == nullptr) return MX_E_POINTER;
  // Set early so that the failures below report 0 bytes written.
  if (written != nullptr) *written = 0;
  if (count == 0) return MX_S_OK;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> own_bytes;
  // The subtraction cannot wrap, as the position is at most the size. With 10 bytes and position
  // 8, writing 5 exceeds the 2 left, so the content grows to 13.
  if (count > content_.size() - position_) {
    uint64_t end = 0;
    if (!CheckedAdd(position_, count, &end)) return MX_E_OUTOFMEMORY;
    // Bytes lent out by GetPointerAt may come back here; growing would free
    // them before they are copied.
    const uint8_t* storage = content_.data();
    // std::less orders pointers into unrelated blocks, where a plain < has no specified result.
    const std::less<> before;
    if (storage != nullptr && !before(bytes, storage) &&
        before(bytes, storage + content_.capacity())) {
      // The copy lives outside this block because the memmove below still reads from it after the
      // growth.
      const int32_t copied = GuardedCall(kValueGuard, [&] {
        own_bytes.assign(bytes, bytes + count);
        return MX_S_OK;
      });
      if (CMX_FAILED(copied)) return copied;
      bytes = own_bytes.data();
    }
    const int32_t grown = GrowTo(end);
    if (CMX_FAILED(grown)) return grown;
  }
  // memmove: a stream copied into itself writes over the bytes it reads.
  std::memmove(content_.data() + position_, bytes, static_cast<size_t>(count));
  position_ += count;
  if (written != nullptr) *written = count;
  return MX_S_OK;
}

int32_t CmxMemoryStream::GetPosition(uint64_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = position_;
  return MX_S_OK;
}

int32_t CmxMemoryStream::SetPosition(uint64_t position) {
  if (position > content_.size()) return MX_E_OUTOFRANGE;
  position_ = position;
  return MX_S_OK;
}

// Every target must lie within 0 to the size; a refused seek leaves the position as it was.
int32_t CmxMemoryStream::Seek(int64_t offset, uint32_t origin) {
  const uint64_t size = content_.size();
  // The magnitude of a negative offset, INT64_MIN included.
  const uint64_t back = offset < 0 ? 0 - static_cast<uint64_t>(offset) : 0;
  const uint64_t ahead = offset > 0 ? static_cast<uint64_t>(offset) : 0;
  switch (origin) {
    case CMX_SEEK_SET:
      if (offset < 0 || ahead > size) return MX_E_OUTOFRANGE;
      position_ = ahead;
      return MX_S_OK;
    case CMX_SEEK_CUR: {
      uint64_t target = 0;
      // One of ahead and back is always 0, so this adds or subtracts once: position 10 with offset
      // -3 gives 10, then 7. A result below zero fails in CheckedSub.
      if (!CheckedAdd(position_, ahead, &target) || !CheckedSub(target, back, &target) ||
          target > size) {
        return MX_E_OUTOFRANGE;
      }
      position_ = target;
      return MX_S_OK;
    }
    // Counts back from the end, so offset -30 in 100 bytes lands on 70.
    case CMX_SEEK_END:
      if (offset > 0 || back > size) return MX_E_OUTOFRANGE;
      position_ = size - back;
      return MX_S_OK;
    default:
      return MX_S_OK;
  }
}

int32_t CmxMemoryStream::SetSize(uint64_t size) { return GrowTo(size); }

int32_t CmxMemoryStream::GetSize(uint64_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = content_.size();
  return MX_S_OK;
}

// Having nothing left to copy is a success here, unlike in Read.
int32_t CmxMemoryStream::CopyTo(CmxStream_i* target, uint64_t count, uint64_t* read,
                                uint64_t* written) {
  if (target == nullptr) return MX_E_POINTER;
  uint64_t n = 0;
  uint64_t done = 0;
  int32_t result = MX_S_OK;
  if (position_ < content_.size()) {
    const uint64_t start = position_;
    n = std::min<uint64_t>(count, content_.size() - start);
    result = target->Write(content_.data() + start, n, &done);
    // Set rather than advanced: a copy into this very stream has already
    // moved the position by its own Write.
    if (CMX_SUCCEEDED(result)) position_ = std::min<uint64_t>(start + n, content_.size());
  }
  if (read != nullptr) *read = n;
  if (written != nullptr) *written = done;
  return result;
}

int32_t CmxMemoryStream::Clone(CmxStream_i** out) {
  if (out == nullptr) return MX_E_POINTER;
  CmxPtr<CmxStream_i> copy;
  const int32_t created = CreateMemoryStream(copy.Put());
  if (CMX_FAILED(created)) return created;
  // CopyTo starts at the position, so it is set to 0 to cover the whole content and put back
  // before the result is examined.
  const uint64_t remembered = position_;
  position_ = 0;
  const int32_t copied = CopyTo(copy.get(), content_.size(), nullptr, nullptr);
  position_ = remembered;
  if (CMX_FAILED(copied)) return copied;
  // The write left the copy's position at its end. The copy keeps the default granularity, not
  // this stream's.
  copy->SetPosition(0);
  *out = copy.Detach();
  return MX_S_OK;
}

int32_t CmxMemoryStream::GetStreamKind(uint32_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = kStreamKind;
  return MX_S_OK;
}

int32_t CmxMemoryStream::Reset() {
  FreeStorage();
  granularity_ = kDefaultGranularity;
  return MX_S_OK;
}

// The old content is gone even if the new size fails. The granularity must be set before GrowTo,
// which rounds by it.
int32_t CmxMemoryStream::ResetTo(uint64_t size, uint32_t granularity) {
  FreeStorage();
  granularity_ = granularity;
  return GrowTo(size);
}

int32_t CmxMemoryStream::GetGranularity(uint32_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = granularity_;
  return MX_S_OK;
}

// Takes effect at the next growth; storage already held is not resized.
int32_t CmxMemoryStream::SetGranularity(uint32_t granularity) {
  granularity_ = granularity;
  return MX_S_OK;
}

int32_t CmxMemoryStream::GetCapacity(uint64_t* out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = content_.capacity();
  return MX_S_OK;
}

// The pointer is borrowed and is lost when the storage is replaced or freed. An offset at or past
// the end gives null with a success code.
int32_t CmxMemoryStream::GetPointerAt(uint64_t offset, uint8_t** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = offset < content_.size() ? content_.data() + offset : nullptr;
  return MX_S_OK;
}

int32_t CreateMemoryStream(CmxStream_i** out) {
  return CmxMemoryStreamObject::CreateInstance(&IID_CmxStream_i, reinterpret_cast<void**>(out));
}

}  // namespace mxCOMNs
