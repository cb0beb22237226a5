// SPDX-License-Identifier: MIT
// A growable in-memory byte stream with a read/write position. The storage
// grows in multiples of a granularity; bytes the content gains are zero.
// CmxStream64_i is a second table over the same object: every operation of
// it is the one of CmxStream_i with the same name.
#ifndef CONCORD_VALUES_MEMORY_STREAM_H_
#define CONCORD_VALUES_MEMORY_STREAM_H_

#include <cstdint>
#include <vector>

#include "concord/concord.h"
#include "runtime/interface_impl.h"

namespace mxCOMNs {

class CmxMemoryStream : public CmxInterfaceImplObjectRoot<MultiThreadPolicy>,
                        public CmxMemoryStream_i,
                        public CmxStream64_i {
 public:
  CMX_BEGIN_INTERFACE_MAP(CmxMemoryStream, CmxMemoryStream_i)
  CMX_INTERFACE_ENTRY(CmxStream_i)
  CMX_INTERFACE_ENTRY(CmxMemoryStream_i)
  CMX_INTERFACE_ENTRY(CmxStream64_i)
  CMX_END_INTERFACE_MAP()

  static constexpr uint32_t kDefaultGranularity = 1024;
  static constexpr uint32_t kStreamKind = 3;

  // Each of these overrides the slot of both CmxStream_i and CmxStream64_i.
  int32_t Read(void* buffer, uint64_t count, uint64_t* read) override;
  int32_t Write(const void* data, uint64_t count, uint64_t* written) override;
  int32_t GetPosition(uint64_t* out) override;
  int32_t SetPosition(uint64_t position) override;
  int32_t Seek(int64_t offset, uint32_t origin) override;
  int32_t SetSize(uint64_t size) override;
  int32_t GetSize(uint64_t* out) override;
  int32_t CopyTo(CmxStream_i* target, uint64_t count, uint64_t* read, uint64_t* written) override;
  int32_t Clone(CmxStream_i** out) override;
  int32_t ReservedA() override { return MX_S_UNCHANGED; }
  int32_t ReservedB() override { return MX_S_UNCHANGED; }
  bool ReservedC() override { return true; }
  int32_t GetStreamKind(uint32_t* out) override;

  int32_t Reset() override;
  int32_t ResetTo(uint64_t size, uint32_t granularity) override;
  int32_t GetGranularity(uint32_t* out) override;
  int32_t SetGranularity(uint32_t granularity) override;
  int32_t GetCapacity(uint64_t* out) override;
  int32_t GetPointerAt(uint64_t offset, uint8_t** out) override;

  void FinalRelease() { content_.clear(); }

 protected:
  CmxMemoryStream() = default;
  virtual ~CmxMemoryStream() = default;

 private:
  // Sets the content's size to n, growing the storage to n rounded up to the
  // granularity. MX_E_OUTOFMEMORY, with the content unchanged, when that
  // size overflows or cannot be allocated.
  int32_t GrowTo(uint64_t n);
  void FreeStorage();

  std::vector<uint8_t> content_;
  uint64_t position_ = 0;  // never above content_.size()
  uint32_t granularity_ = kDefaultGranularity;
};

using CmxMemoryStreamObject = CmxInterfaceImplObject<CmxMemoryStream>;

// A new empty memory stream as CmxStream_i, with one reference.
int32_t CreateMemoryStream(CmxStream_i** out);

}  // namespace mxCOMNs

#endif  // CONCORD_VALUES_MEMORY_STREAM_H_
