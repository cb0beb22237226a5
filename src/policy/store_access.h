// SPDX-License-Identifier: MIT
// The conditions' store accesses. Each goes through a fresh view of
// the path, so the store may move the cursor freely and the condition's
// shared, parsed paths are never changed by a request.
#ifndef CONCORD_POLICY_STORE_ACCESS_H_
#define CONCORD_POLICY_STORE_ACCESS_H_

#include <cstdint>

#include "concord/concord.h"
#include "query/path_block_list.h"
#include "runtime/com_ptr.h"
#include "values/variant.h"

namespace ConcordNs {

inline int32_t NewList(mxCOMNs::CmxPtr<CmxPathBlockList_i>& out) {
  return mxCOMNs::CmxPathBlockListObject::CreateInstance(&IID_CmxPathBlockList_i, out.PutVoid());
}

inline int32_t NewVariant(mxCOMNs::CmxPtr<CmxVariant_i>& out) {
  return mxCOMNs::CreateVariant(out.Put());
}

inline int32_t GetValueAt(CmxMetadataStore_i* store, CmxPathBlockList_i* path,
                          CmxVariant_i* value) {
  mxCOMNs::CmxPtr<CmxPathBlockList_i> view;
  const int32_t hr = path->CreateIterator(view.Put());
  if (CMX_FAILED(hr)) return hr;
  return store->GetValue(view.get(), value);
}

inline int32_t SetValueAt(CmxMetadataStore_i* store, CmxPathBlockList_i* path,
                          CmxVariant_i* value) {
  mxCOMNs::CmxPtr<CmxPathBlockList_i> view;
  const int32_t hr = path->CreateIterator(view.Put());
  if (CMX_FAILED(hr)) return hr;
  return store->SetValue(view.get(), value);
}

// A form the condition has no path for has nothing to remove.
inline int32_t RemoveValueAt(CmxMetadataStore_i* store, CmxPathBlockList_i* path) {
  if (path == nullptr) return CONCORD_S_NOTHING;
  mxCOMNs::CmxPtr<CmxPathBlockList_i> view;
  const int32_t hr = path->CreateIterator(view.Put());
  if (CMX_FAILED(hr)) return hr;
  return store->RemoveValue(view.get());
}

inline int32_t ExistsAt(CmxMetadataStore_i* store, CmxPathBlockList_i* path, bool* exists) {
  *exists = false;
  mxCOMNs::CmxPtr<CmxPathBlockList_i> view;
  const int32_t hr = path->CreateIterator(view.Put());
  if (CMX_FAILED(hr)) return hr;
  return store->Exists(view.get(), exists);
}

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_STORE_ACCESS_H_
