// SPDX-License-Identifier: MIT
#include "query/ifd_type_block_info.h"

namespace mxCOMNs {

// Stores the leading index and container code exactly as given; neither setter checks a range or
// fails.
IfdTypeBlockInfo::~IfdTypeBlockInfo() = default;

int32_t IfdTypeBlockInfo::SetLeadingIndex(int32_t index) {
  leading_index_ = index;
  return MX_S_OK;
}

int32_t IfdTypeBlockInfo::SetCode(uint32_t code) {
  code_ = code;
  return MX_S_OK;
}

}  // namespace mxCOMNs
