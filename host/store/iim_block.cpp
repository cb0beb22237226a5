// SPDX-License-Identifier: MIT
#include "host/store/iim_block.h"

#include <new>

namespace concord::store {

// Holds a fixed copy of bytes and two flags behind a reference count that starts at one, so the
// caller of Create owns the object and the Release that drops the last reference deletes it. After
// construction the bytes and flags are only read, and Serialize copies the bytes out to a stream.
IimBlock* IimBlock::Create(std::vector<uint8_t> bytes, bool changed, bool removed) {
  return new (std::nothrow) IimBlock(std::move(bytes), changed, removed);
}

int32_t IimBlock::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr || iid == nullptr) return MX_E_POINTER;
  if (*iid == IID_CmxIimBlock_i || *iid == IID_CmxUnknown_i) {
    *out = static_cast<CmxIimBlock_i*>(this);
    AddRef();
    return MX_S_OK;
  }
  *out = nullptr;
  return MX_E_NOINTERFACE;
}

uint32_t IimBlock::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t IimBlock::Release() {
  // fetch_sub returns the count before the drop, so an old count of 1 leaves 0. Acquire-release
  // order makes other threads' earlier writes visible before the delete.
  const uint32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

int32_t IimBlock::GetChangeFlags(uint8_t* changed, uint8_t* changed_too, uint8_t* removed) {
  if (changed == nullptr || changed_too == nullptr || removed == nullptr) return MX_E_POINTER;
  *changed = changed_ ? 1 : 0;
  *changed_too = 0;
  *removed = removed_ ? 1 : 0;
  return MX_S_OK;
}

int32_t IimBlock::Serialize(CmxStream_i* stream) {
  if (stream == nullptr) return MX_E_POINTER;
  uint64_t start = 0;
  int32_t result = stream->GetPosition(&start);
  if (CMX_FAILED(result)) return result;
  // Nothing is written for an empty block, so the position needs no moving back.
  if (bytes_.empty()) return MX_S_OK;
  uint64_t written = 0;
  result = stream->Write(bytes_.data(), bytes_.size(), &written);
  if (CMX_FAILED(result)) return result;
  if (written != bytes_.size()) return MX_E_FAIL;
  return stream->SetPosition(start);
}

}  // namespace concord::store
