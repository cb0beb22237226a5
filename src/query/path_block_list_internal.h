// SPDX-License-Identifier: MIT
// The building interface of a block list, used by the parser. It continues
// the table of CmxPathBlockList_i at slot 23; the order is frozen like that of
// the host interfaces, because lists of another component may be handed in.
#ifndef CONCORD_QUERY_PATH_BLOCK_LIST_INTERNAL_H_
#define CONCORD_QUERY_PATH_BLOCK_LIST_INTERNAL_H_

#include <cstdint>

#include "concord/concord.h"

class CmxPathBlockListInternal_i : public CmxPathBlockList_i {
 public:
  // Takes ownership of block on success (0). MX_E_OUTOFMEMORY leaves the
  // block with the caller. Sets the root kind from the block's identifier;
  // moves no cursor and checks nothing in the block.
  virtual int32_t Append(BlockInfo_i* block) = 0;  // 23
  // A new, unattached block of kind 1 to 4, or null.
  virtual BlockInfo_i* CreateBlock(int32_t kind) = 0;  // 24
  // SetOption on target for every option in ascending key order.
  virtual int32_t CopyOptionsTo(CmxPathBlockListInternal_i* target) = 0;  // 25
  virtual int32_t SetText(const char16_t* text) = 0;                      // 26
  virtual int32_t SetFormat(uint32_t format_code) = 0;                    // 27
  virtual int32_t SetOption(uint32_t key, uint32_t value) = 0;            // 28
  virtual int32_t RemoveOption(uint32_t key) = 0;                         // 29
  virtual int32_t ClearOptions() = 0;                                     // 30

 protected:
  ~CmxPathBlockListInternal_i() = default;
};

#endif  // CONCORD_QUERY_PATH_BLOCK_LIST_INTERNAL_H_
