// SPDX-License-Identifier: MIT
// One thread's policy: the factory and the policy object it made, reached
// only through the library's exported CreateObject and its interfaces.
#ifndef CONCORD_HOST_TOOL_POLICY_SESSION_H_
#define CONCORD_HOST_TOOL_POLICY_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "concord/concord.h"

namespace concord::tool {

class PolicySession {
 public:
  // Null, with *reason set, when the library hands out no policy.
  static std::unique_ptr<PolicySession> Create(std::string* reason);
  ~PolicySession();
  PolicySession(const PolicySession&) = delete;
  PolicySession& operator=(const PolicySession&) = delete;

  // Mode and the file's format code; a format code no table exists for
  // gives a failure.
  int32_t Select(uint32_t mode, uint16_t format_code);
  int32_t SetMode(uint32_t mode) { return policy_->SetMode(mode); }
  uint32_t Mode() { return policy_->GetMode(); }

  CmxConcord_i* operator->() { return policy_; }

 private:
  PolicySession(CmxConcordFactory_i* factory, CmxConcord_i* policy)
      : factory_(factory), policy_(policy) {}

  CmxConcordFactory_i* factory_;
  CmxConcord_i* policy_;
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_POLICY_SESSION_H_
