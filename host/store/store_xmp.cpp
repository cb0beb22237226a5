// SPDX-License-Identifier: MIT
#include "host/store/store_xmp.h"

#include "host/store/xmp_values.h"

namespace concord::store {

int32_t GetXmpItem(const StoreState& state, const StoreItem& item, CmxVariant_i* out) {
  if (item.root) return STORE_E_BADPATH;
  return GetXmpValue(state.xmp, &state.xmp_index, item, out);
}

int32_t SetXmpItem(StoreState* state, const StoreItem& item, CmxVariant_i* in) {
  if (item.root) return STORE_E_BADPATH;
  if (state->xmp_unreadable) return STORE_E_XMP_UNREADABLE;
  bool changed = false;
  const int32_t set = SetXmpValue(&state->xmp, item, in, &changed);
  state->xmp_index.Invalidate();
  if (changed) state->xmp_changed = true;
  return set;
}

int32_t RemoveXmpItem(StoreState* state, const StoreItem& item) {
  if (state->xmp_unreadable) return STORE_E_XMP_UNREADABLE;
  if (item.root) {
    if (state->xmp.empty() && !state->xmp_packet_present) return STORE_S_NOTHING;
    state->xmp.clear();
    state->xmp_index.Invalidate();
    state->xmp_packet_present = false;
    state->xmp_changed = true;
    return MX_S_OK;
  }
  bool changed = false;
  const int32_t removed = RemoveXmpValue(&state->xmp, item, &changed);
  state->xmp_index.Invalidate();
  if (changed) state->xmp_changed = true;
  return removed;
}

bool XmpItemExists(const StoreState& state, const StoreItem& item) {
  if (item.root) return !state.xmp.empty() || state.xmp_packet_present;
  return XmpValueExists(state.xmp, &state.xmp_index, item);
}

}  // namespace concord::store
