// SPDX-License-Identifier: MIT
#include "host/tool/policy_session.h"

#include "host/tool/messages.h"

namespace concord::tool {

std::unique_ptr<PolicySession> PolicySession::Create(std::string* reason) {
  CmxConcordFactory_i* factory = nullptr;
  int32_t hr = CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i,
                            reinterpret_cast<void**>(&factory));
  // A success code with a null pointer counts as failure too, so a session never holds a null
  // factory or policy.
  if (CMX_FAILED(hr) || factory == nullptr) {
    *reason = "the concord library gave no policy factory" + CodeSuffix(hr);
    return nullptr;
  }
  CmxConcord_i* policy = nullptr;
  hr = factory->CreatePolicy(nullptr, &policy);
  if (CMX_FAILED(hr) || policy == nullptr) {
    // No session owns the factory yet, so it is released by hand.
    factory->Release();
    *reason = "the concord library gave no policy" + CodeSuffix(hr);
    return nullptr;
  }
  return std::unique_ptr<PolicySession>(new PolicySession(factory, policy));
}

PolicySession::~PolicySession() {
  // The policy goes before the factory that made it.
  policy_->Release();
  factory_->Release();
}

int32_t PolicySession::Select(uint32_t mode, uint16_t format_code) {
  // When the format code is then refused, the new mode stays set.
  const int32_t hr = policy_->SetMode(mode);
  if (CMX_FAILED(hr)) return hr;
  return policy_->SetFormatCode(format_code);
}

}  // namespace concord::tool
