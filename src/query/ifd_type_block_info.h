// SPDX-License-Identifier: MIT
// Kind 1: a block of a tag-directory structure, a marker segment, or any
// vocabulary block that is not of another kind. It carries a container code,
// an optional leading directory index and trailing indexes.
#ifndef CONCORD_QUERY_IFD_TYPE_BLOCK_INFO_H_
#define CONCORD_QUERY_IFD_TYPE_BLOCK_INFO_H_

#include <cstdint>

#include "query/block_info.h"

namespace mxCOMNs {

class IfdTypeBlockInfo final : public BlockInfoEx {
 public:
  IfdTypeBlockInfo() = default;

  int32_t GetKind() override { return CMX_BLOCK_IFD; }
  int32_t GetLeadingIndex() override { return leading_index_; }
  uint32_t GetCode() override { return code_; }
  int32_t SetLeadingIndex(int32_t index) override;
  int32_t SetCode(uint32_t code) override;
  // Only the trailing indexes are checked: none may occur twice.
  int32_t Validate() override { return DuplicateIndexStatus(); }

 private:
  ~IfdTypeBlockInfo() override;

  int32_t leading_index_ = -1;  // -1: no leading index
  uint32_t code_ = 0;
};

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_IFD_TYPE_BLOCK_INFO_H_
