// SPDX-License-Identifier: MIT
#include "query/block_factory.h"

#include <new>

#include "query/block_info.h"
#include "query/ifd_type_block_info.h"
#include "query/macro_type_block_info.h"
#include "query/metailst_type_block_info.h"
#include "query/xmp_type_block_info.h"

namespace mxCOMNs {

// Ties block identifiers to kinds and kinds to the classes that implement them; BlockKindForId's
// answer is always a kind CreateBlockInfo knows. A null from CreateBlockInfo does not tell an
// unknown kind from a failed allocation.
BlockInfo_i* CreateBlockInfo(int32_t kind) noexcept {
  switch (kind) {
    case CMX_BLOCK_IFD:
      return new (std::nothrow) IfdTypeBlockInfo();
    case CMX_BLOCK_XMP:
      return new (std::nothrow) XmpTypeBlockInfo();
    case CMX_BLOCK_MACRO:
      return new (std::nothrow) MacroTypeBlockInfo();
    case CMX_BLOCK_METAILST:
      return new (std::nothrow) MetaILstTypeBlockInfo();
    default:
      return nullptr;
  }
}

int32_t BlockKindForId(int32_t id) noexcept {
  if (id == kBlockIdMacro) return CMX_BLOCK_MACRO;
  if (id == kBlockIdItemList) return CMX_BLOCK_METAILST;
  if (id >= kBlockIdXmpProperty && id <= kBlockIdXmpQualifiedItem) return CMX_BLOCK_XMP;
  // The fallback also takes identifiers just outside the XMP range, such as 5500 or 5508.
  return CMX_BLOCK_IFD;
}

}  // namespace mxCOMNs
