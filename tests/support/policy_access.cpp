// SPDX-License-Identifier: MIT
#include "support/policy_access.h"

#include "support/result_assert.h"

namespace concord_test {

// Creates factories through the exported entry point and policies through a factory, handing
// results back in the caller's smart pointers.
int32_t NewFactory(mxCOMNs::CmxPtr<CmxConcordFactory_i>& factory) {
  return CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i, factory.PutVoid());
}

int32_t NewPolicy(mxCOMNs::CmxPtr<CmxConcord_i>& policy) {
  mxCOMNs::CmxPtr<CmxConcordFactory_i> factory;
  const int32_t made = NewFactory(factory);
  if (CMX_FAILED(made)) return made;
  // The local factory reference ends on return, so the caller keeps only the policy.
  return factory->CreatePolicy(nullptr, policy.Put());
}

void PolicyTestBase::MakeOwnPolicy() {
  // A fatal assertion leaves this function at once, so factory_ is not dereferenced after a failed
  // creation.
  ASSERT_HR(MX_S_OK, NewFactory(factory_));
  ASSERT_HR(MX_S_OK, factory_->CreatePolicy(nullptr, policy_.Put()));
}

}  // namespace concord_test
