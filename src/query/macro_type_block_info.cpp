// SPDX-License-Identifier: MIT
#include "query/macro_type_block_info.h"

namespace mxCOMNs {

MacroTypeBlockInfo::~MacroTypeBlockInfo() = default;

}  // namespace mxCOMNs
