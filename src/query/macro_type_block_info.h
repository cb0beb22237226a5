// SPDX-License-Identifier: MIT
// Kind 3: a block that stands for an unexpanded macro. It has no indexes;
// GetName and SetName carry the macro's name without "$(" and ")".
#ifndef CONCORD_QUERY_MACRO_TYPE_BLOCK_INFO_H_
#define CONCORD_QUERY_MACRO_TYPE_BLOCK_INFO_H_

#include <cstdint>

#include "query/block_info.h"
#include "query/small_text.h"

namespace mxCOMNs {

class MacroTypeBlockInfo final : public BlockInfo {
 public:
  MacroTypeBlockInfo() = default;

  int32_t GetKind() override { return CMX_BLOCK_MACRO; }
  const char16_t* GetName() override { return macro_name_.c_str(); }
  int32_t SetName(const char16_t* name) override { return AssignText(macro_name_, name); }
  int32_t Validate() override { return kBlockValid; }

 private:
  ~MacroTypeBlockInfo() override;

  SmallText<15> macro_name_;
};

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_MACRO_TYPE_BLOCK_INFO_H_
