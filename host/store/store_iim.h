// SPDX-License-Identifier: MIT
// The store's IPTC items: the datasets of record 2 of the IIM block, the
// block itself as an object answering CmxIimBlock_i, and the IPTC digest
// (image resource 1061). Every change is made on a copy of the block and
// taken over only when all of it worked, and a digest that matched the block
// before a change is kept matching.
#ifndef CONCORD_HOST_STORE_IIM_H_
#define CONCORD_HOST_STORE_IIM_H_

#include <cstdint>
#include <vector>

#include "concord/concord.h"
#include "host/store/store_path.h"
#include "host/store/store_state.h"

namespace concord::store {

int32_t GetIimItem(const StoreState& state, const StoreItem& item, CmxVariant_i* out);
int32_t SetIimItem(StoreState* state, const StoreItem& item, CmxVariant_i* in);
// STORE_S_NOTHING when there was nothing to remove.
int32_t RemoveIimItem(StoreState* state, const StoreItem& item);
bool IimItemExists(const StoreState& state, const StoreItem& item);

int32_t GetDigestItem(const StoreState& state, CmxVariant_i* out);
int32_t SetDigestItem(StoreState* state, CmxVariant_i* in);
int32_t RemoveDigestItem(StoreState* state);

// The bytes of a UInt8 or Undefined array; STORE_E_BADVALUE for any other
// value.
int32_t BytesOfVariant(CmxVariant_i* in, std::vector<uint8_t>* bytes);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_IIM_H_
