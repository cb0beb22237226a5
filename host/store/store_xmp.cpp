// SPDX-License-Identifier: MIT
#include "host/store/store_xmp.h"

#include "host/store/xmp_values.h"

namespace concord::store {

int32_t GetXmpItem(const StoreState& state, const StoreItem& item, CmxVariant_i* out) {
  if (item.root) return STORE_E_BADPATH;
  return GetXmpValue(state.xmp, item, out);
}

int32_t SetXmpItem(StoreState* state, const StoreItem& item, CmxVariant_i* in) {
  if (item.root) return STORE_E_BADPATH;
  if (state->xmp.unreadable) return STORE_E_XMP_UNREADABLE;
  bool changed = false;
  const int32_t set =
      state->xmp.Change([&](Exiv2::XmpData& xmp) { return SetXmpValue(&xmp, item, in, &changed); });
  if (changed) state->xmp.changed = true;
  return set;
}

int32_t RemoveXmpItem(StoreState* state, const StoreItem& item) {
  if (state->xmp.unreadable) return STORE_E_XMP_UNREADABLE;
  if (item.root) {
    if (state->xmp.Empty() && !state->xmp.present) return STORE_S_NOTHING;
    state->xmp.Change([](Exiv2::XmpData& xmp) { xmp.clear(); });
    state->xmp.present = false;
    state->xmp.changed = true;
    return MX_S_OK;
  }
  bool changed = false;
  const int32_t removed =
      state->xmp.Change([&](Exiv2::XmpData& xmp) { return RemoveXmpValue(&xmp, item, &changed); });
  if (changed) state->xmp.changed = true;
  return removed;
}

bool XmpItemExists(const StoreState& state, const StoreItem& item) {
  if (item.root) return !state.xmp.Empty() || state.xmp.present;
  return XmpValueExists(state.xmp, item);
}

}  // namespace concord::store
