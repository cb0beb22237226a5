// SPDX-License-Identifier: MIT
#include "host/tool/form_view_store.h"

#include <algorithm>

namespace concord::tool {

// Answers metadata queries from a single form of a wrapped store. Reads pass Visible first, which
// judges a path by its root kind, and go on to the store only when it matches; writes and removals
// are refused. A view given a list to fill reads through keys_ instead of inner_, and NoteRead
// then records the key that came back.
int32_t FormViewStore::QueryInterface(const CmxIID* iid, void** out) {
  if (out == nullptr) return MX_E_POINTER;
  if (iid != nullptr && *iid == IID_CmxUnknown_i) {
    *out = static_cast<CmxMetadataStore_i*>(this);
    AddRef();
    return MX_S_OK;
  }
  *out = nullptr;
  return MX_E_NOINTERFACE;
}

bool FormViewStore::Visible(CmxPathBlockList_i* path) const {
  if (path == nullptr) return false;
  const int32_t root = path->GetRootKind();
  switch (visible_) {
    case Form::kExif:
      // The low byte is masked off: 0x0100 and 0x0112 both pass, 0x0200 does not.
      return (root & 0xFF00) == 0x0100;
    case Form::kXmp:
      return root == CMX_ROOT_XMP;
    case Form::kIptc:
      return root == CMX_ROOT_IPTC;
    default:
      return false;  // the host's own forms: no query path reaches them
  }
}

// Keeps the keys in the order of their first read, without repeats.
void FormViewStore::NoteRead(std::string key) {
  if (std::find(reads_->begin(), reads_->end(), key) == reads_->end())
    reads_->push_back(std::move(key));
}

int32_t FormViewStore::GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) {
  // Any failure counts as an absent form to the policy.
  if (!Visible(path)) return MX_E_FAIL;
  if (reads_ == nullptr) return inner_->GetValue(path, out);
  std::string key;
  const int32_t result = keys_->GetValueNotingKey(path, out, &key);
  // Noted whatever the result, so a failed read is recorded too.
  NoteRead(std::move(key));
  return result;
}

int32_t FormViewStore::SetValue(CmxPathBlockList_i*, CmxVariant_i*) { return MX_E_NOTSUPPORTED; }

int32_t FormViewStore::RemoveValue(CmxPathBlockList_i*) { return MX_E_NOTSUPPORTED; }

int32_t FormViewStore::Exists(CmxPathBlockList_i* path, bool* out) {
  if (out == nullptr) return MX_E_POINTER;
  if (!Visible(path)) {
    *out = false;
    return MX_S_OK;
  }
  if (reads_ == nullptr) return inner_->Exists(path, out);
  std::string key;
  const int32_t result = keys_->ExistsNotingKey(path, out, &key);
  NoteRead(std::move(key));
  return result;
}

}  // namespace concord::tool
