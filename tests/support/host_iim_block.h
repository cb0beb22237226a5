// SPDX-License-Identifier: MIT
// The test host's IPTC-IIM block: change flags and serialised bytes that a
// test sets, and counters of how often the library asked for them.
#ifndef CONCORD_TESTS_SUPPORT_HOST_IIM_BLOCK_H_
#define CONCORD_TESTS_SUPPORT_HOST_IIM_BLOCK_H_

#include <cstdint>
#include <vector>

#include "concord/concord.h"
#include "support/host_ref_count.h"

namespace concord_test {

class HostIimBlock final : public CmxIimBlock_i, public HostRefCount {
 public:
  // Scope-owned, or on the heap with Create() (see host_ref_count.h).
  HostIimBlock() = default;
  explicit HostIimBlock(std::vector<uint8_t> serialisation);
  static HostIimBlock* Create();

  // The flags GetChangeFlags reports, in its order, and its result.
  void SetChangeFlags(bool changed, bool changed_too, bool removed);
  void SetChangeFlagsResult(int32_t result) { flags_result_ = result; }
  // The bytes Serialize writes, and its result; a negative result writes nothing.
  void SetSerialisation(std::vector<uint8_t> bytes) { bytes_ = std::move(bytes); }
  void SetSerializeResult(int32_t result) { serialize_result_ = result; }
  const std::vector<uint8_t>& Serialisation() const { return bytes_; }
  // A faulty host leaves the position after the bytes instead of before them.
  void SetRewinds(bool rewinds) { rewinds_ = rewinds; }

  uint32_t ChangeFlagsCalls() const { return flags_calls_; }
  uint32_t SerializeCalls() const { return serialize_calls_; }

  // CmxUnknown_i: answers IID_CmxIimBlock_i and the root identifier.
  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override { return AddReference(); }
  uint32_t Release() override { return DropReference(); }

  // The host's own operations; the library never calls them.
  int32_t HostOperation3() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation4() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation5() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation6() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation7() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation8() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation9() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation10() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation11() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation12() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation13() override { return MX_E_NOTSUPPORTED; }
  int32_t HostOperation14() override { return MX_E_NOTSUPPORTED; }
  int32_t GetChangeFlags(uint8_t* changed, uint8_t* changed_too, uint8_t* removed) override;
  int32_t HostOperation16() override { return MX_E_NOTSUPPORTED; }
  // Writes the bytes at the stream's position and moves the position back
  // to where they start.
  int32_t Serialize(CmxStream_i* stream) override;

 private:
  explicit HostIimBlock(OnHeapTag tag) : HostRefCount(tag) {}

  uint8_t flags_[3] = {0, 0, 0};
  int32_t flags_result_ = MX_S_OK;
  std::vector<uint8_t> bytes_;
  int32_t serialize_result_ = MX_S_OK;
  bool rewinds_ = true;
  uint32_t flags_calls_ = 0;
  uint32_t serialize_calls_ = 0;
};

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_HOST_IIM_BLOCK_H_
