// SPDX-License-Identifier: MIT
// The IIM block object the store hands out as the value of "/$(IPTC)": a
// snapshot, taken when it was read, of the bytes the file will hold and of
// the store's change flags.
#ifndef CONCORD_HOST_IIM_BLOCK_H_
#define CONCORD_HOST_IIM_BLOCK_H_

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "concord/concord.h"

namespace concord::store {

class IimBlock final : public CmxIimBlock_i {
 public:
  // One reference; null when memory runs out. changed: an IPTC dataset was
  // set or removed through the store; removed: the block was removed.
  static IimBlock* Create(std::vector<uint8_t> bytes, bool changed, bool removed);

  // Answers IID_CmxIimBlock_i and IID_CmxUnknown_i.
  int32_t QueryInterface(const CmxIID* iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // The host operations nobody calls: each answers 0.
  int32_t HostOperation3() override { return MX_S_OK; }
  int32_t HostOperation4() override { return MX_S_OK; }
  int32_t HostOperation5() override { return MX_S_OK; }
  int32_t HostOperation6() override { return MX_S_OK; }
  int32_t HostOperation7() override { return MX_S_OK; }
  int32_t HostOperation8() override { return MX_S_OK; }
  int32_t HostOperation9() override { return MX_S_OK; }
  int32_t HostOperation10() override { return MX_S_OK; }
  int32_t HostOperation11() override { return MX_S_OK; }
  int32_t HostOperation12() override { return MX_S_OK; }
  int32_t HostOperation13() override { return MX_S_OK; }
  int32_t HostOperation14() override { return MX_S_OK; }
  // changed, 0, removed.
  int32_t GetChangeFlags(uint8_t* changed, uint8_t* changed_too, uint8_t* removed) override;
  int32_t HostOperation16() override { return MX_S_OK; }
  // Writes the bytes at the stream's position and moves the position back to
  // where they start.
  int32_t Serialize(CmxStream_i* stream) override;

 private:
  IimBlock(std::vector<uint8_t> bytes, bool changed, bool removed)
      : bytes_(std::move(bytes)), changed_(changed), removed_(removed) {}
  ~IimBlock() = default;

  std::atomic<uint32_t> references_{1};
  std::vector<uint8_t> bytes_;
  bool changed_;
  bool removed_;
};

}  // namespace concord::store

#endif  // CONCORD_HOST_IIM_BLOCK_H_
