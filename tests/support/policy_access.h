// SPDX-License-Identifier: MIT
// Policies made the way a host makes them: the factory through the exported
// CreateObject, then CreatePolicy.
#ifndef CONCORD_TESTS_SUPPORT_POLICY_ACCESS_H_
#define CONCORD_TESTS_SUPPORT_POLICY_ACCESS_H_

#include <gtest/gtest.h>

#include <cstdint>

#include "concord/concord.h"
#include "runtime/com_ptr.h"

namespace concord_test {

int32_t NewFactory(mxCOMNs::CmxPtr<CmxConcordFactory_i>& factory);

// A policy from a factory of its own; the first failing code, else 0.
int32_t NewPolicy(mxCOMNs::CmxPtr<CmxConcord_i>& policy);

// A test holding a factory and a policy made from it.
class PolicyTestBase : public ::testing::Test {
 protected:
  void SetUp() override { MakeOwnPolicy(); }
  // Makes factory_ and policy_; a failure fails the test.
  void MakeOwnPolicy();

  mxCOMNs::CmxPtr<CmxConcordFactory_i> factory_;
  mxCOMNs::CmxPtr<CmxConcord_i> policy_;
};

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_POLICY_ACCESS_H_
