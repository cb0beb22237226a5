// SPDX-License-Identifier: MIT
// Condition tables and their manager: which codes share a table, one-time
// building and initialisation (also when sixteen threads ask at once), the
// order in which conditions are asked, and what a table keeps alive.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "concord/concord.h"
#include "policy/base_cond_lang_selectable.h"
#include "policy/base_cond_str_collection.h"
#include "policy/base_cond_time_prop.h"
#include "policy/condition_table_mgr.h"
#include "policy/conditions.h"
#include "policy/general_property.h"
#include "policy/mwg_condition_table.h"
#include "query/query_parser.h"
#include "runtime/com_ptr.h"
#include "runtime/living_objects.h"
#include "support/allocation_failure.h"
#include "support/host_variant.h"
#include "support/leak_check.h"
#include "support/memory_store.h"
#include "support/result_assert.h"

namespace {

using concord_test::HostVariant;
using concord_test::MemoryStore;
using ConcordNs::ConditionBase;
using ConcordNs::MWGConditionTable;
using ConcordNs::PathRef;
using mxCOMNs::CmxPtr;

class TestInfo final : public ConcordNs::ConcordInfo {
 public:
  uint32_t GetMode() override { return CMX_MODE_KEEP_IIM; }
  uint32_t GetFormatCode() override { return concord_test::kJpegFormat; }
};

// Answers every call with a fixed result and counts the calls.
class FakeCondition final : public ConditionBase {
 public:
  explicit FakeCondition(int32_t handle_result, int32_t sync_result = CONCORD_I_NOSYNC,
                         int32_t init_result = MX_S_OK)
      : ConditionBase(ConcordNs::ConditionRow{}),
        handle_result_(handle_result),
        sync_result_(sync_result),
        init_result_(init_result) {}

  int32_t Initialize(uint32_t, mxCOMNs::CmxQueryParser* parser) override {
    ++initialized;
    EXPECT_NE(parser, nullptr);
    return init_result_;
  }
  int32_t Handle(CmxPathBlockList_i*, CmxMetadataStore_i*, ConcordNs::ConcordInfo*,
                 uint32_t operation, CmxVariant_i*) override {
    ++handled;
    last_operation = operation;
    return handle_result_;
  }
  int32_t Synchronize(CmxMetadataStore_i*, ConcordNs::ConcordInfo*,
                      ConcordNs::ConditionTable_i* table) override {
    ++synchronized;
    seen_table = table;
    return sync_result_;
  }

  int initialized = 0;
  int handled = 0;
  int synchronized = 0;
  uint32_t last_operation = 0;
  ConcordNs::ConditionTable_i* seen_table = nullptr;

 private:
  int32_t handle_result_;
  int32_t sync_result_;
  int32_t init_result_;
};

// A table of fakes, with the fakes still reachable for inspection.
struct FakeTable {
  explicit FakeTable(std::vector<std::unique_ptr<FakeCondition>> fakes) {
    std::vector<std::unique_ptr<ConditionBase>> conditions;
    for (auto& fake : fakes) {
      conditions_.push_back(fake.get());
      conditions.push_back(std::move(fake));
    }
    table = std::make_unique<MWGConditionTable>(std::move(conditions));
  }
  FakeCondition& at(size_t i) { return *conditions_[i]; }

  std::unique_ptr<MWGConditionTable> table;

 private:
  std::vector<FakeCondition*> conditions_;
};

std::vector<std::unique_ptr<FakeCondition>> Fakes(std::vector<std::array<int32_t, 3>> results) {
  std::vector<std::unique_ptr<FakeCondition>> fakes;
  for (const auto& r : results) fakes.push_back(std::make_unique<FakeCondition>(r[0], r[1], r[2]));
  return fakes;
}

constexpr int32_t kNotMine = CONCORD_E_NOTMINE;
constexpr int32_t kNoSync = CONCORD_I_NOSYNC;

ConcordNs::MWGConditionTableMgr* Manager() {
  EXPECT_HR(MX_S_OK, ConcordNs::EnsureTableManager());
  return ConcordNs::TableManager();
}

TEST(ConditionTableManagerTest, FamiliesShareTables) {
  ConcordNs::MWGConditionTableMgr* manager = Manager();
  ASSERT_NE(manager, nullptr);
  MWGConditionTable* tiff = manager->GetTable(0x0301);
  MWGConditionTable* jpeg = manager->GetTable(0x0201);
  MWGConditionTable* bmp = manager->GetTable(0x0501);
  concord_test::AcceptPersistentObjects();
  ASSERT_NE(tiff, nullptr);
  ASSERT_NE(jpeg, nullptr);
  ASSERT_NE(bmp, nullptr);
  EXPECT_NE(tiff, jpeg);
  EXPECT_NE(bmp, jpeg);
  EXPECT_NE(bmp, tiff);

  // Asking again builds nothing: the same tables, no new parsed paths.
  const uint32_t living = mxCOMNs::LivingObjectCount();
  const size_t tables = manager->TableCount();
  EXPECT_EQ(manager->GetTable(0x03ff), tiff);
  EXPECT_EQ(manager->GetTable(0x0300), tiff);
  EXPECT_EQ(manager->GetTable(0x02ff), jpeg);
  EXPECT_EQ(manager->GetTable(0x0501), bmp);
  EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
  EXPECT_EQ(manager->TableCount(), tables);

  // Codes of no family find no table and build nothing.
  for (uint32_t code : {0x0000u, 0x0401u, 0x0101u, 0x0601u, 0x0901u, 0xffffu}) {
    EXPECT_EQ(manager->GetTable(code), nullptr) << std::hex << code;
  }
  EXPECT_EQ(manager->TableCount(), tables);
  EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
}

// Sixteen threads create policies and select the same family at once: one
// manager, one table, one set of parsed paths.
TEST(ConditionTableManagerTest, SixteenThreadsBuildOneTable) {
  constexpr int kThreads = 16;
  ConcordNs::MWGConditionTableMgr* const manager_before = ConcordNs::TableManager();
  const size_t tables_before = manager_before != nullptr ? manager_before->TableCount() : 0;
  const uint32_t living_before = mxCOMNs::LivingObjectCount();

  std::latch start(kThreads);
  std::array<int32_t, kThreads> selected{};
  std::array<int32_t, kThreads> read{};
  std::array<ConcordNs::MWGConditionTableMgr*, kThreads> managers{};
  std::array<MWGConditionTable*, kThreads> tables{};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      CmxPtr<CmxConcordFactory_i> factory;
      const int32_t made =
          CreateObject(&CLSID_CmxConcordFactory, &IID_CmxConcordFactory_i, factory.PutVoid());
      start.arrive_and_wait();
      CmxPtr<CmxConcord_i> policy;
      if (CMX_FAILED(made) || CMX_FAILED(factory->CreatePolicy(nullptr, policy.Put()))) {
        selected[i] = MX_E_FAIL;
        return;
      }
      const uint32_t code = 0x0300u + static_cast<uint32_t>(i);
      selected[i] = policy->SetFormatCode(code);
      managers[i] = ConcordNs::TableManager();
      tables[i] = managers[i] != nullptr ? managers[i]->GetTable(code) : nullptr;
      // Requests on the shared table from every thread at once.
      MemoryStore store(concord_test::kTiffFormat);
      HostVariant value;
      read[i] = policy->ReadText(u"/$(IPTC)/{int=116}", &store, &value);
    });
  }
  for (std::thread& thread : threads) thread.join();

  ASSERT_NE(managers[0], nullptr);
  if (manager_before != nullptr) {
    EXPECT_EQ(managers[0], manager_before);
  }
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_HR(MX_S_OK, selected[i]) << i;
    // The copyright condition claims the read; the empty file has no value.
    EXPECT_HR(concord_test::kStoreItemMissing, read[i]) << i;
    EXPECT_EQ(managers[i], managers[0]) << i;
    EXPECT_EQ(tables[i], tables[0]) << i;
  }
  ASSERT_NE(tables[0], nullptr);
  const size_t built = managers[0]->TableCount() - tables_before;
  EXPECT_LE(built, 1u);
  // Run alone (as ctest runs it), the threads also race the manager's and
  // the table's first creation.
  if (manager_before == nullptr) {
    EXPECT_EQ(built, 1u);
  }
  // Only the new table's parsed paths outlive the policies.
  constexpr uint32_t kPathsPerTable = 40;  // 38 of the conditions, 2 for the digest
  EXPECT_EQ(mxCOMNs::LivingObjectCount() - living_before, kPathsPerTable * built);
  concord_test::AcceptPersistentObjects();
}

// The fourteen conditions in their index order, each of its row's kind.
TEST(ConditionTableTest, FourteenConditionsInIndexOrder) {
  MWGConditionTable* raw = nullptr;
  ASSERT_HR(MX_S_OK, MWGConditionTable::Create(&raw));
  std::unique_ptr<MWGConditionTable> table(raw);
  const struct {
    const char* name;
    const std::type_info* type;
  } expected[] = {
      {"rating", &typeid(ConditionBase)},
      {"description", &typeid(ConcordNs::BaseCondLangSelectable)},
      {"keywords", &typeid(ConcordNs::BaseCondStrCollection)},
      {"orientation", &typeid(ConditionBase)},
      {"creator", &typeid(ConcordNs::BaseCondStrCollection)},
      {"copyright", &typeid(ConcordNs::BaseCondLangSelectable)},
      {"date_time", &typeid(ConcordNs::BaseCondTimeProp)},
      {"date_digitized", &typeid(ConcordNs::BaseCondTimeProp)},
      {"mod_date", &typeid(ConcordNs::BaseCondTimeProp)},
      {"location_created", &typeid(ConditionBase)},
      {"city", &typeid(ConditionBase)},
      {"country", &typeid(ConditionBase)},
      {"state", &typeid(ConditionBase)},
      {"sublocation", &typeid(ConditionBase)},
  };
  ASSERT_EQ(table->GetConditionCount(), 14u);
  for (uint32_t i = 0; i < 14; ++i) {
    ConditionBase* condition = table->GetCondition(i);
    ASSERT_NE(condition, nullptr) << i;
    EXPECT_STREQ(condition->Row().name, expected[i].name) << i;
    EXPECT_EQ(condition->Row().index, i);
    EXPECT_EQ(typeid(*condition), *expected[i].type) << i;
  }
  EXPECT_EQ(table->GetCondition(14), nullptr);
  EXPECT_EQ(table->GetCondition(0xffffffffu), nullptr);
  EXPECT_HR(CONCORD_E_POINTER, MWGConditionTable::Create(nullptr));
}

// A table keeps the parsed paths of its conditions and its family's two
// digest paths, and nothing else; a family whose macros the paths do not
// find initialises partly and keeps none. A second initialisation parses
// nothing.
TEST(ConditionTableTest, KeepsOnlyTheParsedPaths) {
  struct {
    uint32_t code;
    int32_t result;
    uint32_t paths;
  } rows[] = {
      {0x0201, MX_S_OK, 40},
      {0x0301, MX_S_OK, 40},
      {0x0501, CONCORD_S_PARTIAL, 0},  // header macros only
  };
  for (const auto& row : rows) {
    const uint32_t before = mxCOMNs::LivingObjectCount();
    MWGConditionTable* raw = nullptr;
    ASSERT_HR(MX_S_OK, MWGConditionTable::Create(&raw));
    std::unique_ptr<MWGConditionTable> table(raw);
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), before);
    EXPECT_HR(row.result, table->Initialize(row.code)) << std::hex << row.code;
    EXPECT_EQ(mxCOMNs::LivingObjectCount() - before, row.paths) << std::hex << row.code;
    EXPECT_HR(MX_S_OK, table->Initialize(0x0201));
    EXPECT_EQ(mxCOMNs::LivingObjectCount() - before, row.paths) << std::hex << row.code;
    table.reset();
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), before) << std::hex << row.code;
  }
}

// The allocation-failure hooks replace the global operator new, which the
// thread sanitizer's runtime defines too; the hooks are not linked there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CONCORD_NO_ALLOCATION_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define CONCORD_NO_ALLOCATION_HOOKS 1
#endif

#if !defined(CONCORD_NO_ALLOCATION_HOOKS)
TEST(ConditionTableTest, CreateFailsCleanlyWhenMemoryRunsOut) {
  for (long successes = 0;; ++successes) {
    MWGConditionTable* raw = nullptr;
    int32_t result;
    bool refused;
    {
      concord_test::FailAllocationsAfter fail(successes);
      result = MWGConditionTable::Create(&raw);
      refused = fail.Refused();
    }
    std::unique_ptr<MWGConditionTable> table(raw);
    if (!refused) {
      EXPECT_HR(MX_S_OK, result);
      EXPECT_NE(raw, nullptr);
      break;
    }
    EXPECT_HR(CONCORD_E_OUTOFMEMORY, result) << successes;
    EXPECT_EQ(raw, nullptr) << successes;
    ASSERT_LT(successes, 100) << "creation never succeeded";
  }
}
#endif

TEST(ConditionTableTest, InitializeRunsOnceAndReportsFailingConditions) {
  FakeTable fakes(Fakes({{kNotMine, kNoSync, MX_S_OK},
                         {kNotMine, kNoSync, MX_E_FAIL},
                         {kNotMine, kNoSync, CONCORD_S_NOTHING}}));
  EXPECT_HR(CONCORD_S_PARTIAL, fakes.table->Initialize(0x0201));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(fakes.at(i).initialized, 1) << i;
  // The flag is set even though the pass failed: never again.
  EXPECT_HR(MX_S_OK, fakes.table->Initialize(0x0301));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(fakes.at(i).initialized, 1) << i;
}

TEST(ConditionTableTest, DispatchAsksInOrderUntilOneClaims) {
  TestInfo info;
  MemoryStore store;
  HostVariant value;
  struct {
    std::vector<std::array<int32_t, 3>> conditions;
    int32_t result;
    std::vector<int> asked;
  } rows[] = {
      {{{kNotMine, 0, 0}, {7, 0, 0}, {8, 0, 0}}, 7, {1, 1, 0}},
      // Only the low 16 bits tell a refusal: a success or another facility
      // ending in 0xe000 is passed over too.
      {{{kNotMine, 0, 0}, {0x0010e000, 0, 0}, {static_cast<int32_t>(0x8030e000u), 0, 0}, {9, 0, 0}},
       9,
       {1, 1, 1, 1}},
      // Nobody owns it: the last refusal comes back.
      {{{kNotMine, 0, 0}, {static_cast<int32_t>(0x8030e000u), 0, 0}},
       static_cast<int32_t>(0x8030e000u),
       {1, 1}},
      {{{MX_E_FAIL, 0, 0}, {7, 0, 0}}, MX_E_FAIL, {1, 0}},
      {{}, MX_S_OK, {}},
  };
  for (const auto& row : rows) {
    FakeTable fakes(Fakes(row.conditions));
    EXPECT_HR(row.result, fakes.table->Dispatch(nullptr, &store, &info, 2, &value));
    for (size_t i = 0; i < row.asked.size(); ++i) {
      EXPECT_EQ(fakes.at(i).handled, row.asked[i]) << "row " << (&row - rows) << " condition " << i;
      if (fakes.at(i).handled != 0) {
        EXPECT_EQ(fakes.at(i).last_operation, 2u);
      }
    }
  }
}

TEST(ConditionTableTest, SynchronizeStopsAtTheFirstFailure) {
  TestInfo info;
  MemoryStore store;
  struct {
    std::vector<std::array<int32_t, 3>> conditions;
    int32_t result;
    std::vector<int> asked;
  } rows[] = {
      {{{0, kNoSync, 0}, {0, MX_S_OK, 0}, {0, kNoSync, 0}}, kNoSync, {1, 1, 1}},
      {{{0, kNoSync, 0}, {0, CONCORD_I_SYNCFAILED, 0}, {0, MX_S_OK, 0}}, MX_S_OK, {1, 1, 1}},
      {{{0, kNoSync, 0}, {0, MX_E_NOTSUPPORTED, 0}, {0, MX_S_OK, 0}}, MX_E_NOTSUPPORTED, {1, 1, 0}},
      {{}, MX_S_OK, {}},
  };
  for (const auto& row : rows) {
    FakeTable fakes(Fakes(row.conditions));
    EXPECT_HR(row.result, fakes.table->Synchronize(&store, &info));
    for (size_t i = 0; i < row.asked.size(); ++i) {
      EXPECT_EQ(fakes.at(i).synchronized, row.asked[i]) << "row " << (&row - rows);
      if (fakes.at(i).synchronized != 0) {
        EXPECT_EQ(fakes.at(i).seen_table, fakes.table.get());
      }
    }
  }
}

// The real conditions: a path nobody owns, and an operation nobody knows.
TEST(ConditionTableTest, UnownedRequestsAreNotMine) {
  MWGConditionTable* raw = nullptr;
  ASSERT_HR(MX_S_OK, MWGConditionTable::Create(&raw));
  std::unique_ptr<MWGConditionTable> table(raw);
  ASSERT_HR(MX_S_OK, table->Initialize(0x0201));
  TestInfo info;
  MemoryStore store;
  HostVariant value(u"unchanged");
  mxCOMNs::CmxQueryParser parser;
  for (const char16_t* text :
       {u"/$(EXIF)/{uint=0x9999}", u"/$(GPS)/{uint=0x8825}", u"/$(IFD)/{uint=0x0112}",
        u"/$(XMP)/dc:rights", u"/$(XMP)/<xmpalt>dc:rights['de-DE']", u"/$(IPTC)/{int=117}"}) {
    PathRef query;
    ASSERT_HR(MX_S_OK, parser.Parse(text, query.Put(), 0x0201));
    for (uint32_t operation : {1u, 2u, 4u, 3u}) {
      EXPECT_HR(CONCORD_E_NOTMINE, table->Dispatch(query.get(), &store, &info, operation, &value));
    }
  }
  EXPECT_EQ(value.AsText(), u"unchanged");
  EXPECT_TRUE(store.KeysOf(concord_test::StoreOp::kSetValue).empty());
  EXPECT_TRUE(store.KeysOf(concord_test::StoreOp::kRemoveValue).empty());
  // A null query is refused by the first condition asked.
  EXPECT_HR(CONCORD_E_POINTER, table->Dispatch(nullptr, &store, &info, 1, &value));
  EXPECT_HR(CONCORD_I_NOSYNC, table->Synchronize(&store, &info));
  table.reset();
}

}  // namespace
