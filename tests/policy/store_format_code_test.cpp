// SPDX-License-Identifier: MIT
// Every block list the policy hands to a store reports the store's own
// format code, also when the file's code is not the one its family's table
// was first built with (the table's paths and its digest paths were parsed
// with that first code).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "concord/concord.h"
#include "policy/condition_table_mgr.h"
#include "runtime/com_ptr.h"
#include "support/full_file.h"
#include "support/host_variant.h"
#include "support/leak_check.h"
#include "support/memory_store.h"
#include "support/policy_access.h"
#include "support/result_assert.h"

namespace concord_test {
namespace {

class StoreFormatCodeTest : public PolicyTestBase {
 protected:
  void SetUp() override {
    // The tables are built with the families' first codes, before this
    // test holds anything, so the leak check counts them as the baseline.
    ASSERT_HR(MX_S_OK, ConcordNs::EnsureTableManager());
    for (uint32_t code : {0x0201u, 0x0301u}) {
      ASSERT_NE(ConcordNs::TableManager()->GetTable(code), nullptr);
    }
    AcceptPersistentObjects();
    ASSERT_NO_FATAL_FAILURE(MakeOwnPolicy());
  }

  // Every call of the store that was handed a path, with the code it read.
  static void ExpectStoresCode(MemoryStore& store, uint16_t format, const std::string& what) {
    for (const StoreCall& call : store.Calls()) {
      if (call.op == StoreOp::kGetFormatCode || call.op == StoreOp::kPrepareRatingWrite) continue;
      EXPECT_EQ(call.path_format, format)
          << what << ": " << OpName(call.op) << " " << call.key << " had a list of another code";
    }
    store.ClearCalls();
  }
};

TEST_F(StoreFormatCodeTest, EveryListCarriesTheStoresCode) {
  // The first and another code of each family; the digest differs, so every
  // read that weighs IPTC reads the digest and the IIM block too.
  for (uint16_t format : {uint16_t{0x0201}, uint16_t{0x02a7}, uint16_t{0x0301}, uint16_t{0x03ff}}) {
    SCOPED_TRACE(testing::Message() << std::hex << format);
    ASSERT_TRUE(CMX_SUCCEEDED(policy_->SetFormatCode(format)));
    for (const PropertyQuery& query : AllPropertyQueries()) {
      const std::string what = std::string(query.property) + " " + Narrow(query.path);
      FullFile file(format, FileDigest::kDiffers);
      file.store().ClearCalls();
      HostVariant value;
      policy_->ReadText(query.path, file.host(), &value);
      ExpectStoresCode(file.store(), format, "read " + what);
      ASSERT_HR(MX_S_OK, AssignValue(query, query.written, &value));
      policy_->WriteText(query.path, file.host(), &value);
      ExpectStoresCode(file.store(), format, "write " + what);
      policy_->RemoveText(query.path, file.host());
      ExpectStoresCode(file.store(), format, "remove " + what);
    }
    for (uint32_t mode : {CMX_MODE_DROP_IIM, CMX_MODE_KEEP_IIM}) {
      ASSERT_HR(MX_S_OK, policy_->SetMode(mode));
      FullFile file(format, FileDigest::kDiffers, {u"/$(XMP)/photoshop:CreateDate"});
      file.store().ClearCalls();
      EXPECT_TRUE(CMX_SUCCEEDED(policy_->Synchronize(file.host())));
      ExpectStoresCode(file.store(), format, "synchronize");
    }
    ASSERT_HR(MX_S_OK, policy_->SetMode(CMX_MODE_KEEP_IIM));
  }
}

}  // namespace
}  // namespace concord_test
