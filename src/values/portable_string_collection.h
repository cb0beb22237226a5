// SPDX-License-Identifier: MIT
// An ordered collection of strings behind CmxStringVector_i. Entries are
// shared CmxString_i objects on which the collection holds one reference;
// entries left null by Resize become empty strings when first asked for.
#ifndef CONCORD_VALUES_PORTABLE_STRING_COLLECTION_H_
#define CONCORD_VALUES_PORTABLE_STRING_COLLECTION_H_

#include <cstdint>
#include <vector>

#include "concord/concord.h"
#include "runtime/interface_impl.h"

namespace mxStringNs {

class CmxPortableStringCollection
    : public mxCOMNs::CmxInterfaceImplObjectRoot<mxCOMNs::MultiThreadPolicy>,
      public CmxStringVector_i {
 public:
  CMX_BEGIN_INTERFACE_MAP(CmxPortableStringCollection, CmxStringVector_i)
  CMX_INTERFACE_ENTRY(CmxStringVector_i)
  CMX_END_INTERFACE_MAP()

  int32_t Reserve(uint64_t count) override;
  int32_t Resize(uint64_t count) override;
  int32_t Clear() override;
  int32_t Compact() override;
  bool IsEmpty() override { return entries_.empty(); }
  uint64_t GetCount() override { return entries_.size(); }
  int32_t AddString(CmxString_i* source) override;
  int32_t AddText(const char16_t* text) override;
  int32_t CompareAt(uint64_t index, CmxString_i* other) override;
  int32_t CompareTextAt(uint64_t index, const char16_t* text) override;
  const char16_t* GetTextAt(uint64_t index) override;
  int32_t GetAt(uint64_t index, CmxString_i** out) override;
  int32_t AssignRangeAt(uint64_t index, const char16_t* first, const char16_t* last) override;
  int32_t AssignStringAt(uint64_t index, CmxString_i* source) override;
  int32_t AssignTextAt(uint64_t index, const char16_t* text) override;
  int32_t RemoveAt(uint64_t index) override;
  int32_t RemoveRange(uint64_t first, uint64_t last) override;

  void FinalRelease() { Clear(); }

 protected:
  CmxPortableStringCollection() = default;
  virtual ~CmxPortableStringCollection() = default;

 private:
  // Makes room for count entries, growing by half at least; the entries are
  // untouched, also when the allocation fails.
  int32_t Grow(uint64_t count);
  // Appends a new string holding source's text or text (one of them).
  int32_t Add(CmxString_i* source, const char16_t* text);

  std::vector<CmxString_i*> entries_;  // each non-null entry holds one reference
};

using CmxPortableStringCollectionObject =
    mxCOMNs::CmxInterfaceImplObject<CmxPortableStringCollection>;

// A new empty collection: its primary interface with one reference.
int32_t CreateStringCollection(CmxStringVector_i** out);

}  // namespace mxStringNs

#endif  // CONCORD_VALUES_PORTABLE_STRING_COLLECTION_H_
