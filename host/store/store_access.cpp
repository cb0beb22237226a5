// SPDX-License-Identifier: MIT
#include "host/store/store_access.h"

#include "host/store/store_exif.h"
#include "host/store/store_iim.h"
#include "host/store/xmp_values.h"

namespace concord::store {
namespace {

// Whether the XMP data holds the property itself or anything inside it.
bool HoldsProperty(const Exiv2::XmpData& xmp, const std::string& key) {
  for (const Exiv2::Xmpdatum& datum : xmp) {
    const std::string other = datum.key();
    if (other.compare(0, key.size(), key) != 0) continue;
    if (other.size() == key.size() || other[key.size()] == '[' || other[key.size()] == '/')
      return true;
  }
  return false;
}

int32_t ReadOnlyXmp(StoreState* state, const StoreItem& item, StoreChange change) {
  SidecarLink& link = *state->sidecar;
  // Setting always reaches the sidecar; so does the removal of array items,
  // which leaves the sidecar its own (shorter) array.
  if (change == StoreChange::kSet || !item.indexes.empty() || link.embedded.empty()) return 0;
  if (item.root) {
    link.left_xmp = true;
    return STORE_E_READONLY;
  }
  std::string key;
  if (CMX_FAILED(XmpKeyOf(item, &key)) || !HoldsProperty(link.embedded, key)) return 0;
  // Removed from the sidecar, the original's own value would be read again.
  link.left_xmp = true;
  return STORE_E_READONLY;
}

}  // namespace

int32_t CheckStoreChange(StoreState* state, const StoreItem& item, StoreChange change) {
  const bool iptc = item.form == StoreForm::kIptc || item.form == StoreForm::kDigest;
  if (state->sidecar == nullptr) {
    return iptc && change == StoreChange::kSet && !state->kind.WritesIptc() ? STORE_E_NOPLACE : 0;
  }
  SidecarLink& link = *state->sidecar;
  if (item.form == StoreForm::kXmp)
    return state->kind.IsXmpOnly() ? 0 : ReadOnlyXmp(state, item, change);
  if (state->kind.IsXmpOnly()) return change == StoreChange::kSet ? STORE_E_NOPLACE : 0;
  if (change == StoreChange::kRemove) {
    bool present = false;
    if (item.form == StoreForm::kIptc) {
      present = IimItemExists(*state, item);
    } else if (item.form == StoreForm::kDigest) {
      present = state->iim.digest.has_value();
    } else {
      present = ExifItemExists(*state, item);
    }
    if (!present) return 0;
  }
  (iptc ? link.left_iptc : link.left_exif) = true;
  return STORE_E_READONLY;
}

int32_t CheckExifChange(StoreState* state, StoreChange change, bool present) {
  if (state->sidecar == nullptr || (change == StoreChange::kRemove && !present)) return 0;
  if (state->kind.IsXmpOnly()) return STORE_E_NOPLACE;
  state->sidecar->left_exif = true;
  return STORE_E_READONLY;
}

}  // namespace concord::store
