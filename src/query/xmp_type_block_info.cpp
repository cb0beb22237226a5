// SPDX-License-Identifier: MIT
#include "query/xmp_type_block_info.h"

namespace mxCOMNs {

XmpTypeBlockInfo::~XmpTypeBlockInfo() = default;

int32_t XmpTypeBlockInfo::SetCode(uint32_t code) {
  SetId(code == kRootBlockCode ? kBlockIdRoot : kBlockIdXmpArrayItem);
  // The list is replaced, not extended, so GetCode, which reads index 0, returns this code
  // afterwards.
  ReplaceIndexes(code);
  return MX_S_OK;
}

int32_t XmpTypeBlockInfo::Validate() {
  // The identifier decides which field is required; only named steps go on to the duplicate-index
  // check.
  switch (GetId()) {
    case kBlockIdXmpArrayItem:
      return GetIndexCount() == 0 ? kBlockNoIndex : kBlockValid;
    case kBlockIdXmpQualifiedItem:
      return qualifier_.empty() ? kBlockNoQualifier : kBlockValid;
    default:
      return name_.empty() ? kBlockNoName : DuplicateIndexStatus();
  }
}

}  // namespace mxCOMNs
