// SPDX-License-Identifier: MIT
// Which items of a file a change may reach. A read-only original (camera
// raw, HEIF, or any file with --sidecar always) keeps its Exif, its IIM
// block and digest and its own XMP as they are: only the sidecar's XMP is
// written. PNG and WebP have no place for IPTC, and a sidecar opened on its
// own none for Exif or IPTC. A refusal is recorded, so that the host can
// say which of the original's forms a change left alone.
#ifndef CONCORD_HOST_STORE_ACCESS_H_
#define CONCORD_HOST_STORE_ACCESS_H_

#include <cstdint>

#include "host/store/store_path.h"
#include "host/store/store_state.h"

namespace concord::store {

enum class StoreChange { kSet, kRemove };

// 0 when the change may be made; otherwise STORE_E_READONLY or
// STORE_E_NOPLACE. A removal of something that is not there is let through
// (it then answers STORE_S_NOTHING, as anywhere).
int32_t CheckStoreChange(StoreState* state, const StoreItem& item, StoreChange change);

// The same for the host's own operations on the Exif form (orientation,
// GPS position); present tells whether what a removal removes is there.
int32_t CheckExifChange(StoreState* state, StoreChange change, bool present);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_ACCESS_H_
