// SPDX-License-Identifier: MIT
// The store's XPKeywords: the tag of the first image directory read into
// keywords and written over from them, in the Exif the store edits in place.
#include "host/store/exif_entries.h"
#include "host/store/exiv_store.h"
#include "host/store/store_guard.h"
#include "host/store/store_state.h"
#include "host/store/xp_keywords.h"

namespace concord::store {
namespace {

// The tag of a file written in place. An original whose changes go to a
// sidecar is only read, and the sidecar holds no Exif: its tag is none of
// the store's to keep in step.
const ExifEntry* HeldTag(const StoreState& state) {
  if (state.sidecar) return nullptr;
  return state.exif.data.Find(TiffDirectoryId::kIfd0, kXpKeywordsTag);
}

}  // namespace

XpKeywordsRead ExivStore::GetXpKeywords() const {
  const ExifEntry* entry = HeldTag(*state_);
  if (entry == nullptr) return XpKeywordsRead();
  return DecodeXpKeywords(entry->type, entry->bytes);
}

// No read of the policy's depends on the tag, so the change is not logged
// for the reuse of snapshots (a change of the tree reads it again anyway).
int32_t ExivStore::SetXpKeywords(const std::vector<std::string>& keywords) {
  return GuardedStoreCall([&]() -> int32_t {
    if (state_->sidecar) return STORE_E_READONLY;
    const ExifEntry* entry = HeldTag(*state_);
    if (entry == nullptr) return STORE_E_NOTFOUND;
    const XpKeywordsRead now = DecodeXpKeywords(entry->type, entry->bytes);
    if (!now.fault.empty()) return STORE_E_BADVALUE;
    // The text as another program wrote it ("a; b") stays while it holds
    // these keywords.
    if (now.keywords == keywords) return MX_S_OK;
    ExifEntry changed = *entry;
    if (!EncodeXpKeywords(keywords, &changed.bytes)) return STORE_E_BADVALUE;
    changed.count = static_cast<uint32_t>(changed.bytes.size());
    if (state_->exif.data.Set(std::move(changed))) state_->exif.changed = true;
    return MX_S_OK;
  });
}

}  // namespace concord::store
