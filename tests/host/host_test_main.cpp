// SPDX-License-Identifier: MIT
// The main of the host suite: GoogleTest plus the check that every test gives
// back the library objects it made, counted through the library's own export
// (the suite reaches the library only as a host does).
#include <gtest/gtest.h>

#include <cstdint>

#include "concord/concord.h"
#include "host/store/exiv_store.h"

namespace {

uint32_t g_count_at_start = 0;

class LivingObjectCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    g_count_at_start = GetLivingObjectCount();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    EXPECT_EQ(GetLivingObjectCount(), g_count_at_start)
        << "library objects leaked or over-released";
  }
};

// The condition tables, with the parsed paths their conditions keep until
// unload, are built once here so that no test sees them appear.
void BuildConditionTables() {
  CmxConcordFactory_i* factory = nullptr;
  if (CMX_FAILED(CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i,
                              reinterpret_cast<void**>(&factory))))
    return;
  CmxConcord_i* policy = nullptr;
  if (CMX_SUCCEEDED(factory->CreatePolicy(nullptr, &policy))) {
    policy->SetFormatCode(concord::store::kJpegFormatCode);
    policy->SetFormatCode(concord::store::kTiffFormatCode);
    policy->Release();
  }
  factory->Release();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  concord::store::InitializeExiv2();
  BuildConditionTables();
  ::testing::UnitTest::GetInstance()->listeners().Append(new LivingObjectCheck);
  return RUN_ALL_TESTS();
}
