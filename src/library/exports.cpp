// SPDX-License-Identifier: MIT
// The library's two exported functions; everything else is reached through
// the objects they hand out.
#include "concord/concord.h"
#include "library/concord_factory.h"
#include "runtime/living_objects.h"

extern "C" CONCORD_EXPORT int32_t CreateObject(const CmxIID* clsid, const CmxIID* iid, void** out) {
  if (out == nullptr) return MX_E_POINTER;
  // A null class identifier names no class of this library.
  if (clsid == nullptr || *clsid != CLSID_CmxConcordFactory) return MX_E_CLASSNOTAVAILABLE;
  return mxCOMNs::CmxInterfaceImplObject<mxCOMNs::CmxConcordFactory>::CreateInstance(iid, out);
}

extern "C" CONCORD_EXPORT uint32_t GetLivingObjectCount() { return mxCOMNs::LivingObjectCount(); }
