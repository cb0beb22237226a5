// SPDX-License-Identifier: MIT
#include "library/concord_factory.h"

#include "policy/concord_reconciler.h"
#include "runtime/com_ptr.h"

namespace mxCOMNs {

int32_t CmxConcordFactory::CreatePolicy(void* /*reserved*/, CmxConcord_i** out) {
  CmxPtr<CmxConcord_i> policy;
  const int32_t created =
      ConcordNs::CmxConcordReconcilerObject::CreateInstance(&IID_CmxConcord_i, policy.PutVoid());
  if (CMX_FAILED(created)) return created;
  // A null out fails here, and releasing the temporary leaves no policy.
  return policy->QueryInterface(&IID_CmxConcord_i, reinterpret_cast<void**>(out));
}

}  // namespace mxCOMNs
