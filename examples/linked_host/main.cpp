// SPDX-License-Identifier: MIT
// A host linked against libconcord: creates a policy and releases it.
#include <concord/concord.h>

#include <cstdio>

int main() {
  CmxConcordFactory_i* factory = nullptr;
  if (CMX_FAILED(CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i,
                              reinterpret_cast<void**>(&factory)))) {
    std::fprintf(stderr, "linked_host: no factory\n");
    return 1;
  }
  CmxConcord_i* policy = nullptr;
  const int32_t created = factory->CreatePolicy(nullptr, &policy);
  if (CMX_SUCCEEDED(created)) {
    std::printf("policy in mode %u\n", policy->GetMode());
    policy->Release();
  }
  factory->Release();
  std::printf("living objects: %u\n", GetLivingObjectCount());
  return CMX_SUCCEEDED(created) && GetLivingObjectCount() == 0 ? 0 : 1;
}
