// SPDX-License-Identifier: MIT
// The policy object's own checks: modes, format codes, argument and mode
// refusals, before any condition is asked.
#include <gtest/gtest.h>

#include "concord/concord.h"
#include "runtime/com_ptr.h"
#include "support/format_only_store.h"
#include "support/policy_access.h"
#include "support/result_assert.h"

namespace {

using mxCOMNs::CmxPtr;

class PolicyTest : public concord_test::PolicyTestBase {
 protected:
  // Answers nothing: the policy must refuse before using it.
  concord_test::FormatOnlyStore store_{0x0201};
};

TEST_F(PolicyTest, FreshPolicy) {
  EXPECT_EQ(policy_->GetMode(), 1u);
  EXPECT_EQ(policy_->GetFormatCode(), 0u);
  // Format code 0 is the current one: nothing happens and no table is chosen.
  EXPECT_HR(MX_S_UNCHANGED, policy_->SetFormatCode(0));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->Read(nullptr, &store_, nullptr));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->Synchronize(&store_));
  EXPECT_EQ(store_.other_calls, 0);
}

TEST_F(PolicyTest, Modes) {
  struct Row {
    uint32_t mode;
    int32_t expected;
    uint32_t after;
  } rows[] = {{0, MX_S_OK, 0},
              {2, MX_S_OK, 2},
              {1, MX_S_OK, 1},
              {3, MX_E_INVALIDARG, 1},
              {0xffffffff, MX_E_INVALIDARG, 1}};
  for (const Row& row : rows) {
    EXPECT_HR(row.expected, policy_->SetMode(row.mode)) << row.mode;
    EXPECT_EQ(policy_->GetMode(), row.after) << row.mode;
  }
}

// A code without a table is kept, answered with out-of-memory, and a second
// call with the same code reports it unchanged; the policy still has no table.
TEST_F(PolicyTest, FormatCodeWithoutTable) {
  EXPECT_HR(MX_E_OUTOFMEMORY, policy_->SetFormatCode(0x0401));
  EXPECT_EQ(policy_->GetFormatCode(), 0x0401u);
  EXPECT_HR(MX_S_UNCHANGED, policy_->SetFormatCode(0x0401));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->Read(nullptr, &store_, nullptr));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->Write(nullptr, &store_, nullptr));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->Remove(nullptr, &store_));
}

TEST_F(PolicyTest, NullStoreIsRefusedFirst) {
  EXPECT_HR(CONCORD_E_POINTER, policy_->Read(nullptr, nullptr, nullptr));
  EXPECT_HR(CONCORD_E_POINTER, policy_->Write(nullptr, nullptr, nullptr));
  EXPECT_HR(CONCORD_E_POINTER, policy_->Remove(nullptr, nullptr));
  EXPECT_HR(CONCORD_E_POINTER, policy_->Synchronize(nullptr));
  EXPECT_HR(CONCORD_E_POINTER, policy_->ReadText(u"not a path", nullptr, nullptr));
  EXPECT_HR(CONCORD_E_POINTER, policy_->WriteText(u"not a path", nullptr, nullptr));
  EXPECT_HR(CONCORD_E_POINTER, policy_->RemoveText(u"not a path", nullptr));
}

// In mode 2 every change is refused before the path text is looked at.
TEST_F(PolicyTest, ReadOnlyModeRefusesChangesBeforeParsing) {
  ASSERT_HR(MX_S_OK, policy_->SetMode(CMX_MODE_READ_ONLY));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->WriteText(u"((((malformed", &store_, nullptr));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->RemoveText(u"((((malformed", &store_));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->Synchronize(&store_));
  EXPECT_EQ(store_.other_calls, 0);
}

}  // namespace
