// SPDX-License-Identifier: MIT
// Kind 4: an entry of a QuickTime metadata item list. Besides code, leading
// index and trailing indexes it may carry key/value pairs that select items;
// they are reached through its item-list extension (selector 1), which is
// part of the block itself and has no reference count of its own.
#ifndef CONCORD_QUERY_METAILST_TYPE_BLOCK_INFO_H_
#define CONCORD_QUERY_METAILST_TYPE_BLOCK_INFO_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "query/block_info.h"

namespace mxCOMNs {

class MetaILstTypeBlockInfo final : public BlockInfoEx, public MetaILstBlockInfoPvt_i {
 public:
  MetaILstTypeBlockInfo() = default;

  // BlockInfo_i
  int32_t GetKind() override { return CMX_BLOCK_METAILST; }
  int32_t GetLeadingIndex() override { return leading_index_; }
  uint32_t GetCode() override { return code_; }
  MetaILstBlockInfo_i* GetExtension(uint32_t selector) override;
  int32_t SetLeadingIndex(int32_t index) override;
  int32_t SetCode(uint32_t code) override;
  int32_t Validate() override { return DuplicateIndexStatus(); }
  MetaILstBlockInfo_i* GetPrivateExtension(uint32_t selector) override;

  // MetaILstBlockInfo_i
  bool HasPairs() override { return pairs_ != nullptr && !pairs_->empty(); }
  // The value lent from the block until its pairs next change; null when
  // there are no pairs, the key is absent or the key is null.
  const char16_t* GetPairValue(const char16_t* key) override;
  // Appends every key (GetPairs: and after each its value to values) in key
  // order. MX_E_FAIL without pairs; otherwise the first failing append's
  // result, or the last one's.
  int32_t GetPairKeys(CmxStringVector_i* keys) override;
  int32_t GetPairs(CmxStringVector_i* keys, CmxStringVector_i* values) override;
  int32_t CreateStringCollection(CmxStringVector_i** out) override;
  // MX_E_FAIL when the key is already there (its value stays).
  int32_t AddPair(const char16_t* key, const char16_t* value) override;
  // MX_E_INVALIDARG for collections of different or zero length. Pairs go in
  // in collection order; the first key already present stops the walk with
  // MX_E_FAIL and keeps the pairs added before it.
  int32_t AddPairs(CmxStringVector_i* keys, CmxStringVector_i* values) override;

 private:
  // Keys ordered by code unit value, the empty key first; looked up by view
  // so that a look-up never allocates.
  using PairMap = std::map<std::u16string, std::u16string, std::less<>>;

  ~MetaILstTypeBlockInfo() override;

  // Creates the pair map at the first addition; false when memory runs out.
  bool EnsurePairs() noexcept;
  int32_t WalkPairs(CmxStringVector_i* keys, CmxStringVector_i* values);

  uint32_t code_ = 0;
  int32_t leading_index_ = -1;      // -1: no leading index
  std::unique_ptr<PairMap> pairs_;  // none until the first pair is added
};

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_METAILST_TYPE_BLOCK_INFO_H_
