// SPDX-License-Identifier: MIT
// The neutral answers of BlockInfo and the index list of BlockInfoEx.
#include "query/block_info.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace mxCOMNs {

// Supplies the defaults that a block kind inherits when it overrides nothing: readers give 0 or
// null, and setters drop their argument and report success, so code that fills or copies blocks
// need not test the kind before calling them. Only the identifier and the component text are
// really stored in the base. BlockInfoEx adds an index list that AddIndex extends, GetIndex reads
// with a bounds check and DuplicateIndexStatus examines without reordering.
BlockInfo::~BlockInfo() = default;

uint32_t BlockInfo::GetIndex(uint32_t) { return 0; }
MetaILstBlockInfo_i* BlockInfo::GetExtension(uint32_t) { return nullptr; }
MetaILstBlockInfo_i* BlockInfo::GetPrivateExtension(uint32_t) { return nullptr; }

// The block must have come from new, and the caller's pointer is dangling on return.
void BlockInfo::Release() { delete this; }

int32_t BlockInfo::SetId(int32_t id) {
  id_ = id;
  return MX_S_OK;
}

int32_t BlockInfo::AddIndex(uint32_t) { return MX_S_OK; }
int32_t BlockInfo::SetLeadingIndex(int32_t) { return MX_S_OK; }
int32_t BlockInfo::SetCode(uint32_t) { return MX_S_OK; }
int32_t BlockInfo::SetName(const char16_t*) { return MX_S_OK; }
int32_t BlockInfo::SetPrefix(const char16_t*) { return MX_S_OK; }
int32_t BlockInfo::SetQualifier(const char16_t*) { return MX_S_OK; }

int32_t BlockInfo::SetText(const char16_t* text) { return AssignText(text_, text); }

BlockInfoEx::~BlockInfoEx() = default;

uint32_t BlockInfoEx::GetIndex(uint32_t position) {
  // With indexes 5 and 7, position 1 gives 7 and position 2 gives kEveryIndex. That value may also
  // be stored, so only GetIndexCount tells a wildcard from a missing index.
  return position < indexes_.size() ? indexes_[position] : kEveryIndex;
}

int32_t BlockInfoEx::AddIndex(uint32_t index) {
  return GuardedCall(kQueryGuard, [&] {
    indexes_.PushBack(index);
    return MX_S_OK;
  });
}

int32_t BlockInfoEx::DuplicateIndexStatus() const noexcept {
  const uint32_t count = indexes_.size();
  if (count < 2) return kBlockValid;
  try {
    // Validation runs once per parsed component: short lists are sorted on
    // the stack so that a parse does not allocate for it.
    std::array<uint32_t, 8> local;
    // Declared outside the branch so that the heap copy outlives the sort; 8 indexes still fit on
    // the stack, 9 do not.
    std::unique_ptr<uint32_t[]> heap;
    uint32_t* scratch = local.data();
    if (count > local.size()) {
      heap.reset(new (std::nothrow) uint32_t[count]);
      if (!heap) return kBlockValidateNoMemory;
      scratch = heap.get();
    }
    // Sorting the member itself would lose the path order that GetIndex reports.
    std::copy(indexes_.begin(), indexes_.end(), scratch);
    std::sort(scratch, scratch + count);
    // Sorting makes equal indexes neighbours: 3, 1, 3 becomes 1, 3, 3 and the pair is found. Two
    // kEveryIndex entries count as a duplicate too.
    return std::adjacent_find(scratch, scratch + count) != scratch + count ? kBlockDuplicateIndex
                                                                           : kBlockValid;
  } catch (const std::bad_alloc&) {
    return kBlockValidateNoMemory;
  } catch (...) {
    return kBlockValidateFailed;
  }
}

}  // namespace mxCOMNs
