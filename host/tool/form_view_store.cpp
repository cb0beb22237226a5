// SPDX-License-Identifier: MIT
#include "host/tool/form_view_store.h"

namespace concord::tool {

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
      return (root & 0xFF00) == 0x0100;
    case Form::kXmp:
      return root == CMX_ROOT_XMP;
    case Form::kIptc:
      return root == CMX_ROOT_IPTC;
    default:
      return false;  // the host's own forms: no query path reaches them
  }
}

int32_t FormViewStore::GetValue(CmxPathBlockList_i* path, CmxVariant_i* out) {
  // Any failure counts as an absent form to the policy.
  if (!Visible(path)) return MX_E_FAIL;
  return inner_->GetValue(path, out);
}

int32_t FormViewStore::SetValue(CmxPathBlockList_i*, CmxVariant_i*) { return MX_E_NOTSUPPORTED; }

int32_t FormViewStore::RemoveValue(CmxPathBlockList_i*) { return MX_E_NOTSUPPORTED; }

int32_t FormViewStore::Exists(CmxPathBlockList_i* path, bool* out) {
  if (out == nullptr) return MX_E_POINTER;
  if (!Visible(path)) {
    *out = false;
    return MX_S_OK;
  }
  return inner_->Exists(path, out);
}

}  // namespace concord::tool
