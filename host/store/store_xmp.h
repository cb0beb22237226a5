// SPDX-License-Identifier: MIT
// The store's XMP items: the properties of the packet through the XMP
// values code, and the packet itself as a form. A packet exiv2 cannot parse
// is kept byte for byte and refuses every change.
#ifndef CONCORD_HOST_STORE_XMP_H_
#define CONCORD_HOST_STORE_XMP_H_

#include <cstdint>
#include <functional>

#include "concord/concord.h"
#include "host/store/store_path.h"
#include "host/store/store_state.h"

namespace concord::store {

int32_t GetXmpItem(const StoreState& state, const StoreItem& item, CmxVariant_i* out);
// STORE_E_XMP_UNREADABLE when the file's packet cannot be parsed.
int32_t SetXmpItem(StoreState* state, const StoreItem& item, CmxVariant_i* in);
// STORE_S_NOTHING when there was nothing to remove.
int32_t RemoveXmpItem(StoreState* state, const StoreItem& item);
bool XmpItemExists(const StoreState& state, const StoreItem& item);

// Runs edit on the file's XMP as every change of it goes: refused
// (STORE_E_XMP_UNREADABLE) for a packet that cannot be parsed, the dates
// first moved to their standard names, the change marked when edit says it
// changed anything. The edit works on a copy, which replaces the
// properties once it returns: an exception (the caller's) leaves them as
// they were.
int32_t EditXmp(StoreState* state, const std::function<bool(Exiv2::XmpData*)>& edit);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_H_
