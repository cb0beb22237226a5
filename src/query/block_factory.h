// SPDX-License-Identifier: MIT
// Creates blocks by kind, and names the kind a block identifier calls for.
// The list's CreateBlock and the parser both go through here.
#ifndef CONCORD_QUERY_BLOCK_FACTORY_H_
#define CONCORD_QUERY_BLOCK_FACTORY_H_

#include <cstdint>

#include "concord/concord.h"

namespace mxCOMNs {

// A new, unattached block of kind 1, 2, 3 or 4 with its initial values; null
// for any other kind or when memory runs out. The caller owns it until it is
// appended to a list, and otherwise destroys it with Release.
BlockInfo_i* CreateBlockInfo(int32_t kind) noexcept;

// The kind of block for an identifier: 10 a macro block, 384 an item-list
// block, 5501 to 5507 an XMP block, anything else a tag-directory block.
int32_t BlockKindForId(int32_t id) noexcept;

}  // namespace mxCOMNs

#endif  // CONCORD_QUERY_BLOCK_FACTORY_H_
