// SPDX-License-Identifier: MIT
#include "host/store/store_xmp.h"

#include "host/store/xmp_date_names.h"
#include "host/store/xmp_values.h"

namespace concord::store {
namespace {

// A packet in the earlier date layout is brought to the standard names
// before its first change, so that the change and the save that follows
// find it there.
void MoveDatesBeforeChange(StoreState* state) {
  // Marked changed here on its own, so the move is saved even when the caller's own edit then
  // fails or changes nothing.
  if (!HoldsEarlierDateNames(state->xmp)) return;
  if (state->xmp.Change([](Exiv2::XmpData& xmp) { return MoveToStandardDateNames(&xmp); })) {
    state->xmp.changed = true;
  }
}

}  // namespace

int32_t GetXmpItem(const StoreState& state, const StoreItem& item, CmxVariant_i* out) {
  if (item.root) return STORE_E_BADPATH;
  // The state is const here, so earlier date names are not moved: the item is mapped to fit the
  // packet as it stands.
  return GetXmpValue(state.xmp, FileDateItem(state.xmp, item), out);
}

int32_t SetXmpItem(StoreState* state, const StoreItem& item, CmxVariant_i* in) {
  if (item.root) return STORE_E_BADPATH;
  if (state->xmp.unreadable) return STORE_E_XMP_UNREADABLE;
  MoveDatesBeforeChange(state);
  // Mapped after the move, because the mapping depends on the names the packet holds by then.
  const StoreItem file_item = FileDateItem(state->xmp, item);
  bool changed = false;
  const int32_t set = state->xmp.Change(
      [&](Exiv2::XmpData& xmp) { return SetXmpValue(&xmp, file_item, in, &changed); });
  // Only ever raised, never assigned from the local flag: a call that changes nothing must not
  // hide an earlier unsaved change.
  if (changed) state->xmp.changed = true;
  return set;
}

int32_t RemoveXmpItem(StoreState* state, const StoreItem& item) {
  if (state->xmp.unreadable) return STORE_E_XMP_UNREADABLE;
  if (item.root) {
    // A packet that is present but holds no properties still counts: its first removal returns
    // MX_S_OK, a second one STORE_S_NOTHING.
    if (state->xmp.Empty() && !state->xmp.present) return STORE_S_NOTHING;
    state->xmp.Change([](Exiv2::XmpData& xmp) { xmp.clear(); });
    state->xmp.present = false;
    state->xmp.changed = true;
    return MX_S_OK;
  }
  MoveDatesBeforeChange(state);
  const StoreItem file_item = FileDateItem(state->xmp, item);
  bool changed = false;
  const int32_t removed = state->xmp.Change(
      [&](Exiv2::XmpData& xmp) { return RemoveXmpValue(&xmp, file_item, &changed); });
  if (changed) state->xmp.changed = true;
  return removed;
}

bool XmpItemExists(const StoreState& state, const StoreItem& item) {
  if (item.root) return !state.xmp.Empty() || state.xmp.present;
  return XmpValueExists(state.xmp, FileDateItem(state.xmp, item));
}

// When edit returns false its copy is dropped and the result is still MX_S_OK; only an unreadable
// packet gives another code.
int32_t EditXmp(StoreState* state, const std::function<bool(Exiv2::XmpData*)>& edit) {
  if (state->xmp.unreadable) return STORE_E_XMP_UNREADABLE;
  MoveDatesBeforeChange(state);
  // On a copy: a failure halfway leaves the properties as they were.
  const bool changed = state->xmp.Change([&](Exiv2::XmpData& xmp) {
    Exiv2::XmpData copy = xmp;
    if (!edit(&copy)) return false;
    xmp = std::move(copy);
    return true;
  });
  if (changed) state->xmp.changed = true;
  return MX_S_OK;
}

}  // namespace concord::store
