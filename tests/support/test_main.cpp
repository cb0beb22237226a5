// SPDX-License-Identifier: MIT
// The main of every test suite: GoogleTest plus the living-object check.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/living_objects.h"
#include "support/leak_check.h"

namespace concord_test {
namespace {

// Compares the living-object count around each test: the start hook stores it here and the end
// hook fails the test on a difference in either direction.
uint32_t g_count_at_start = 0;

class LivingObjectCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    g_count_at_start = mxCOMNs::LivingObjectCount();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    const uint32_t now = mxCOMNs::LivingObjectCount();
    EXPECT_EQ(now, g_count_at_start) << "component objects leaked or over-released";
  }
};

}  // namespace

// Called inside a test, moves the baseline to the present count, so objects already made may
// outlive that test.
void AcceptPersistentObjects() { g_count_at_start = mxCOMNs::LivingObjectCount(); }

}  // namespace concord_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new concord_test::LivingObjectCheck);
  return RUN_ALL_TESTS();
}
