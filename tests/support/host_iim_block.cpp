// SPDX-License-Identifier: MIT
#include "support/host_iim_block.h"

#include <utility>

namespace concord_test {

// Plays the host's IIM block for the library: it reports the flags, bytes and results a test has
// set and counts the requests. Serialize writes at the stream's current position and then, unless
// told otherwise, moves back to it.
HostIimBlock::HostIimBlock(std::vector<uint8_t> serialisation) : bytes_(std::move(serialisation)) {}

HostIimBlock* HostIimBlock::Create() { return new HostIimBlock(OnHeapTag{}); }

void HostIimBlock::SetChangeFlags(bool changed, bool changed_too, bool removed) {
  flags_[0] = changed ? 1 : 0;
  flags_[1] = changed_too ? 1 : 0;
  flags_[2] = removed ? 1 : 0;
}

int32_t HostIimBlock::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr) return MX_E_POINTER;
  *out = nullptr;
  if (iid == nullptr) return MX_E_POINTER;
  if (*iid != IID_CmxIimBlock_i && *iid != IID_CmxUnknown_i) return MX_E_NOINTERFACE;
  *out = static_cast<CmxIimBlock_i*>(this);
  AddRef();
  return MX_S_OK;
}

int32_t HostIimBlock::GetChangeFlags(uint8_t* changed, uint8_t* changed_too, uint8_t* removed) {
  // Counted before the arguments are checked, so refused calls count too.
  ++flags_calls_;
  if (changed == nullptr || changed_too == nullptr || removed == nullptr) return MX_E_POINTER;
  *changed = flags_[0];
  *changed_too = flags_[1];
  *removed = flags_[2];
  // The flags are filled in even when the set result is a failure.
  return flags_result_;
}

int32_t HostIimBlock::Serialize(CmxStream_i* stream) {
  ++serialize_calls_;
  if (stream == nullptr) return MX_E_POINTER;
  if (CMX_FAILED(serialize_result_)) return serialize_result_;
  // Remembered because the stream need not be at 0 when the call comes.
  uint64_t start = 0;
  int32_t result = stream->GetPosition(&start);
  if (CMX_FAILED(result)) return result;
  // With no bytes, nothing is written and the position stays put.
  if (!bytes_.empty()) {
    uint64_t written = 0;
    result = stream->Write(bytes_.data(), bytes_.size(), &written);
    if (CMX_FAILED(result)) return result;
    if (rewinds_) {
      result = stream->SetPosition(start);
      if (CMX_FAILED(result)) return result;
    }
  }
  return serialize_result_;
}

}  // namespace concord_test
