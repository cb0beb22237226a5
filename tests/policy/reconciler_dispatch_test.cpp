// SPDX-License-Identifier: MIT
// The policy with a selected table: table selection by format code, requests
// handed to the table, and Synchronize with the IPTC digest upkeep of the
// JPEG and TIFF families in each mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "concord/concord.h"
#include "policy/condition_table_mgr.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "support/host_iim_block.h"
#include "support/host_variant.h"
#include "support/iim_digest_item.h"
#include "support/leak_check.h"
#include "support/memory_store.h"
#include "support/policy_access.h"
#include "support/result_assert.h"

namespace {

using concord_test::HostIimBlock;
using concord_test::HostVariant;
using concord_test::MemoryStore;
using concord_test::StoreOp;
using mxCOMNs::CmxPtr;

class ReconcilerDispatchTest : public concord_test::PolicyTestBase {
 protected:
  void SetUp() override {
    // The family tables live until unload; they are built before this test
    // holds anything, so the leak check counts them as the baseline.
    ASSERT_HR(MX_S_OK, ConcordNs::EnsureTableManager());
    for (uint32_t code : {0x0201u, 0x0301u, 0x0501u}) {
      ASSERT_NE(ConcordNs::TableManager()->GetTable(code), nullptr);
    }
    concord_test::AcceptPersistentObjects();
    ASSERT_NO_FATAL_FAILURE(MakeOwnPolicy());
  }
};

TEST_F(ReconcilerDispatchTest, FormatCodesSelectSharedTables) {
  struct {
    uint32_t code;
    int32_t result;
  } rows[] = {
      {0x0201, MX_S_OK},          {0x0201, MX_S_UNCHANGED}, {0x02ff, MX_S_OK},
      {0x0301, MX_S_OK},          {0x03ff, MX_S_OK},        {0x0501, MX_S_OK},
      {0x0401, MX_E_OUTOFMEMORY},  // no family: code kept, no table
      {0x0401, MX_S_UNCHANGED},   {0x0201, MX_S_OK},
  };
  for (const auto& row : rows) {
    EXPECT_HR(row.result, policy_->SetFormatCode(row.code)) << std::hex << row.code;
    EXPECT_EQ(policy_->GetFormatCode(), row.code);
  }
  // A second policy of the same family builds nothing new.
  const size_t tables = ConcordNs::TableManager()->TableCount();
  CmxPtr<CmxConcord_i> other;
  ASSERT_HR(MX_S_OK, factory_->CreatePolicy(nullptr, other.Put()));
  EXPECT_HR(MX_S_OK, other->SetFormatCode(0x0210));
  EXPECT_EQ(ConcordNs::TableManager()->TableCount(), tables);

  // Without a table every request is refused before the store is used.
  MemoryStore store;
  ASSERT_HR(MX_E_OUTOFMEMORY, policy_->SetFormatCode(0x0401));
  HostVariant value;
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->ReadText(u"/$(IPTC)/{int=116}", &store, &value));
  EXPECT_HR(CONCORD_E_NOTALLOWED, policy_->Synchronize(&store));
}

// Requests go to the table; with no condition claiming a path the answer is
// the last condition's refusal. Mode 2 refuses changes before the table.
TEST_F(ReconcilerDispatchTest, RequestsReachTheTable) {
  ASSERT_HR(MX_S_OK, policy_->SetFormatCode(0x0201));
  MemoryStore store;
  CmxPtr<CmxPathBlockList_i> path;
  mxCOMNs::CmxQueryParser parser;
  ASSERT_HR(MX_S_OK, parser.Parse(u"/$(EXIF)/{uint=0x9999}", path.Put(), 0x0201));
  HostVariant value(u"x");
  struct {
    uint32_t mode;
    int32_t read, write, remove;
  } rows[] = {
      {CMX_MODE_DROP_IIM, CONCORD_E_NOTMINE, CONCORD_E_NOTMINE, CONCORD_E_NOTMINE},
      {CMX_MODE_KEEP_IIM, CONCORD_E_NOTMINE, CONCORD_E_NOTMINE, CONCORD_E_NOTMINE},
      {CMX_MODE_READ_ONLY, CONCORD_E_NOTMINE, CONCORD_E_NOTALLOWED, CONCORD_E_NOTALLOWED},
  };
  for (const auto& row : rows) {
    ASSERT_HR(MX_S_OK, policy_->SetMode(row.mode));
    EXPECT_HR(row.read, policy_->Read(path.get(), &store, &value)) << row.mode;
    EXPECT_HR(row.write, policy_->Write(path.get(), &store, &value)) << row.mode;
    EXPECT_HR(row.remove, policy_->Remove(path.get(), &store)) << row.mode;
    EXPECT_HR(row.read, policy_->ReadText(u"/$(GPS)/{uint=0x8825}", &store, &value)) << row.mode;
  }
  EXPECT_EQ(value.AsText(), u"x");
  EXPECT_TRUE(store.KeysOf(StoreOp::kSetValue).empty());
  // The conditions judge the list and the value: a null one is refused.
  ASSERT_HR(MX_S_OK, policy_->SetMode(CMX_MODE_KEEP_IIM));
  EXPECT_HR(CONCORD_E_POINTER, policy_->Read(nullptr, &store, &value));
  EXPECT_HR(CONCORD_E_POINTER, policy_->Read(path.get(), &store, nullptr));
  EXPECT_HR(CONCORD_E_POINTER, policy_->Write(path.get(), &store, nullptr));
  EXPECT_HR(CONCORD_E_POINTER, policy_->Remove(path.get(), nullptr));
}

// After the conditions, JPEG and TIFF files drop the IIM block and its
// digest in mode 0 and refresh the digest in mode 1; other families get the
// conditions' result. Mode 2 refuses.
TEST_F(ReconcilerDispatchTest, SynchronizeKeepsTheDigestPerModeAndFamily) {
  const std::vector<uint8_t> iim = {0x1c, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04};
  const std::vector<uint8_t> stale = {9, 9, 9};
  enum Expect { kDropped, kRefreshed, kUntouched };
  struct {
    uint16_t format;
    uint32_t mode;
    int32_t result;
    Expect expect;
  } rows[] = {
      {concord_test::kJpegFormat, CMX_MODE_DROP_IIM, MX_S_OK, kDropped},
      {concord_test::kJpegFormat, CMX_MODE_KEEP_IIM, MX_S_OK, kRefreshed},
      {concord_test::kJpegFormat, CMX_MODE_READ_ONLY, CONCORD_E_NOTALLOWED, kUntouched},
      {concord_test::kTiffFormat, CMX_MODE_DROP_IIM, MX_S_OK, kDropped},
      {concord_test::kTiffFormat, CMX_MODE_KEEP_IIM, MX_S_OK, kRefreshed},
      {concord_test::kTiffFormat, CMX_MODE_READ_ONLY, CONCORD_E_NOTALLOWED, kUntouched},
      // The last condition had nothing to synchronise; no digest upkeep.
      {concord_test::kBmpFormat, CMX_MODE_DROP_IIM, CONCORD_I_NOSYNC, kUntouched},
      {concord_test::kBmpFormat, CMX_MODE_KEEP_IIM, CONCORD_I_NOSYNC, kUntouched},
      {concord_test::kBmpFormat, CMX_MODE_READ_ONLY, CONCORD_E_NOTALLOWED, kUntouched},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.format << " mode " << row.mode);
    ASSERT_TRUE(CMX_SUCCEEDED(policy_->SetFormatCode(row.format)));
    ASSERT_HR(MX_S_OK, policy_->SetMode(row.mode));
    MemoryStore store(row.format);
    HostIimBlock block(iim);
    block.SetChangeFlags(true, false, false);
    store.SetIimBlock(&block);
    // BMP paths have no digest item to address.
    const bool has_digest = row.format != concord_test::kBmpFormat;
    if (has_digest) {
      EXPECT_HR(MX_S_OK, concord_test::StoreIimDigestOf(store, stale));
    }
    store.ClearCalls();

    EXPECT_HR(row.result, policy_->Synchronize(&store));
    const std::vector<uint8_t> digest =
        has_digest ? store.BytesAt(u"/$(IIM-HASH)") : std::vector<uint8_t>();
    switch (row.expect) {
      case kDropped:
        EXPECT_FALSE(store.IsPresent(concord_test::StoreForm::kIptc));
        EXPECT_FALSE(store.Has(u"/$(IIM-HASH)"));
        break;
      case kRefreshed: {
        const concord_test::Digest expected = concord_test::DigestOf(iim);
        EXPECT_EQ(digest, std::vector<uint8_t>(expected.begin(), expected.end()));
        EXPECT_TRUE(store.IsPresent(concord_test::StoreForm::kIptc));
        break;
      }
      case kUntouched: {
        if (has_digest) {
          const concord_test::Digest old = concord_test::DigestOf(stale);
          EXPECT_EQ(digest, std::vector<uint8_t>(old.begin(), old.end()));
        }
        EXPECT_TRUE(store.IsPresent(concord_test::StoreForm::kIptc));
        EXPECT_TRUE(store.KeysOf(StoreOp::kSetValue).empty());
        EXPECT_TRUE(store.KeysOf(StoreOp::kRemoveValue).empty());
        break;
      }
    }
    store.SetIimBlock(nullptr);
  }
  // A null store is refused first.
  EXPECT_HR(CONCORD_E_POINTER, policy_->Synchronize(nullptr));
}

}  // namespace
