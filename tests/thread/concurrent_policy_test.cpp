// SPDX-License-Identifier: MIT
// Policies used from many threads at once: the first policies of a process
// racing to make the manager, the vocabulary and every family's table, and
// requests on one shared table through policies and stores of their own.
// Each case runs in a forked child of a process that never touches the
// library, so the first one really meets a freshly loaded library. The
// ThreadSanitizer build runs these (their names say "Concurrent"); every
// thread's answers are also held against the same requests made on one
// thread.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "concord/concord.h"
#include "policy/condition_table_mgr.h"
#include "query/quick_lookup_table.h"
#include "runtime/com_ptr.h"
#include "runtime/global_registry.h"
#include "runtime/living_objects.h"
#include "support/forked_child.h"
#include "support/full_file.h"
#include "support/host_variant.h"
#include "support/policy_access.h"
#include "support/result_assert.h"
#include "values/variant.h"

namespace concord_test {
namespace {

using ConcordNs::MWGConditionTable;
using ConcordNs::MWGConditionTableMgr;
using mxCOMNs::CmxPtr;

// The parsed paths a JPEG or TIFF table keeps until unload.
constexpr uint32_t kPathsPerTable = 40;  // 38 of the conditions, 2 for the digest

void InChild(const std::function<void()>& body) {
  const ChildEnd end = RunInChild([&] {
    body();
    return 0;
  });
  EXPECT_TRUE(end.ExitedWith(0)) << "the child ended with " << end.Describe();
}

std::string ResultText(int32_t result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(result));
  return text;
}

// Runs body(i, start) on count threads at once and joins them. Each thread
// calls start() when it is ready, and none goes past it before all have
// come; a thread that returns without calling it (a failed preparation)
// still counts as come, so the others are never left waiting.
void OnThreadsAtOnce(int count,
                     const std::function<void(int, const std::function<void()>&)>& body) {
  std::latch start(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      bool arrived = false;
      const std::function<void()> arrive = [&] {
        if (!arrived) start.arrive_and_wait();
        arrived = true;
      };
      body(i, arrive);
      if (!arrived) start.count_down();
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// Every property read from a full file: one line per query with the result
// and the value.
std::string ReadEveryProperty(CmxConcord_i* policy, FullFile& file) {
  std::string out;
  for (const PropertyQuery& query : AllPropertyQueries()) {
    CmxPtr<CmxVariant_i> value;
    const int32_t made = mxCOMNs::CreateVariant(value.Put());
    if (CMX_FAILED(made)) return "no variant";
    const int32_t read = policy->ReadText(query.path, file.host(), value.get());
    out += Narrow(query.path) + " " + ResultText(read) + " " + Describe(value.get()) + "\n";
  }
  return out;
}

// Every property written, removed and the file synchronised, each on a
// fresh file: the results and the files afterwards.
std::string ChangeEveryProperty(CmxConcord_i* policy, uint16_t format) {
  std::string out;
  for (const PropertyQuery& query : AllPropertyQueries()) {
    {
      FullFile file(format, FileDigest::kDiffers);
      HostVariant value;
      AssignValue(query, query.written, &value);
      out += "write " + Narrow(query.path) + " " +
             ResultText(policy->WriteText(query.path, file.host(), &value)) + "\n" +
             file.Snapshot();
    }
    {
      FullFile file(format, FileDigest::kDiffers);
      out += "remove " + Narrow(query.path) + " " +
             ResultText(policy->RemoveText(query.path, file.host())) + "\n" + file.Snapshot();
    }
  }
  FullFile file(format, FileDigest::kDiffers, {u"/$(XMP)/photoshop:CreateDate"});
  out += "synchronize " + ResultText(policy->Synchronize(file.host())) + "\n" +
         file.Snapshot(/*skip_clock=*/true);
  return out;
}

// Sixteen threads make the process's first policies at once and select
// every family, each in its own order and with its own codes of the
// families: one manager, one vocabulary and one table per family come of
// it, and each thread's reads answer as they would on one thread.
TEST(ConcurrentFirstUse, SixteenThreadsCreateTheFirstPoliciesAndSelectEveryFamily) {
  InChild([] {
    ASSERT_EQ(ConcordNs::TableManager(), nullptr) << "the parent made the manager";
    ASSERT_EQ(mxCOMNs::QuickLookUpTable::Instance(), nullptr) << "the parent made the vocabulary";
    const size_t registered = mxCOMNs::RegisteredGlobalObjectCount();
    const uint32_t living = mxCOMNs::LivingObjectCount();

    constexpr int kThreads = 16;
    constexpr uint16_t kFamilies[] = {0x0200, 0x0300, 0x0500};
    struct Seen {
      int32_t created = MX_E_FAIL;
      MWGConditionTableMgr* manager = nullptr;
      std::array<int32_t, 3> selected{};
      std::array<MWGConditionTable*, 3> tables{};
      int32_t foreign = 0;  // a code of no family
      std::string reads;
    };
    std::array<Seen, kThreads> seen;
    OnThreadsAtOnce(kThreads, [&](int i, const std::function<void()>& start) {
      Seen& mine = seen[i];
      start();
      CmxPtr<CmxConcord_i> policy;
      mine.created = NewPolicy(policy);
      if (CMX_FAILED(mine.created)) return;
      mine.manager = ConcordNs::TableManager();
      for (int n = 0; n < 3; ++n) {
        const int family = (i + n) % 3;
        const uint16_t code = static_cast<uint16_t>(kFamilies[family] + 1 + i);
        mine.selected[family] = policy->SetFormatCode(code);
        mine.tables[family] = mine.manager->GetTable(code);
      }
      mine.foreign = policy->SetFormatCode(0x0401);
      policy->SetFormatCode(static_cast<uint16_t>(0x0201 + i));
      FullFile file(kJpegFormat, i % 2 == 0 ? FileDigest::kMatches : FileDigest::kDiffers);
      mine.reads = ReadEveryProperty(policy.get(), file);
    });

    MWGConditionTableMgr* manager = ConcordNs::TableManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->TableCount(), 3u);
    EXPECT_NE(mxCOMNs::QuickLookUpTable::Instance(), nullptr);
    // The manager and the vocabulary, registered once each.
    EXPECT_EQ(mxCOMNs::RegisteredGlobalObjectCount(), registered + 2);
    std::set<MWGConditionTable*> distinct;
    for (int i = 0; i < kThreads; ++i) {
      SCOPED_TRACE(testing::Message() << "thread " << i);
      EXPECT_HR(MX_S_OK, seen[i].created);
      EXPECT_EQ(seen[i].manager, manager);
      for (int family = 0; family < 3; ++family) {
        EXPECT_HR(MX_S_OK, seen[i].selected[family]);
        EXPECT_EQ(seen[i].tables[family], seen[0].tables[family]);
        EXPECT_EQ(seen[i].tables[family], manager->GetTable(kFamilies[family] + 1));
        distinct.insert(seen[i].tables[family]);
      }
      EXPECT_HR(MX_E_OUTOFMEMORY, seen[i].foreign);
    }
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_EQ(distinct.count(nullptr), 0u);
    // Only the JPEG and TIFF tables' parsed paths outlive the policies.
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), living + 2 * kPathsPerTable);

    CmxPtr<CmxConcord_i> alone;
    ASSERT_HR(MX_S_OK, NewPolicy(alone));
    ASSERT_HR(MX_S_OK, alone->SetFormatCode(kJpegFormat));
    for (int digest = 0; digest < 2; ++digest) {
      FullFile file(kJpegFormat, digest == 0 ? FileDigest::kMatches : FileDigest::kDiffers);
      const std::string expected = ReadEveryProperty(alone.get(), file);
      for (int i = digest; i < kThreads; i += 2) EXPECT_EQ(seen[i].reads, expected) << i;
    }
  });
}

// Sixteen threads, each with its own policy and its own files of one
// family, read, write, remove and synchronise at once through the family's
// one table.
TEST(ConcurrentRequests, SixteenThreadsReadAndWriteThroughTheirOwnPoliciesAndStores) {
  InChild([] {
    CmxPtr<CmxConcord_i> alone;
    ASSERT_HR(MX_S_OK, NewPolicy(alone));
    ASSERT_HR(MX_S_OK, alone->SetFormatCode(kTiffFormat));
    std::string expected_reads;
    {
      FullFile file(kTiffFormat, FileDigest::kDiffers);
      expected_reads = ReadEveryProperty(alone.get(), file);
    }
    const std::string expected_changes = ChangeEveryProperty(alone.get(), kTiffFormat);
    MWGConditionTableMgr* manager = ConcordNs::TableManager();
    MWGConditionTable* table = manager->GetTable(kTiffFormat);
    const size_t tables = manager->TableCount();
    const uint32_t living = mxCOMNs::LivingObjectCount();

    constexpr int kThreads = 16;
    std::array<std::string, kThreads> reads, changes;
    std::array<MWGConditionTable*, kThreads> used{};
    OnThreadsAtOnce(kThreads, [&](int i, const std::function<void()>& start) {
      CmxPtr<CmxConcord_i> policy;
      if (CMX_FAILED(NewPolicy(policy))) return;
      const uint16_t code = static_cast<uint16_t>(kTiffFormat + i);
      if (CMX_FAILED(policy->SetFormatCode(code))) return;
      used[i] = manager->GetTable(code);
      FullFile file(kTiffFormat, FileDigest::kDiffers);
      start();
      reads[i] = ReadEveryProperty(policy.get(), file);
      changes[i] = ChangeEveryProperty(policy.get(), kTiffFormat);
    });

    for (int i = 0; i < kThreads; ++i) {
      SCOPED_TRACE(testing::Message() << "thread " << i);
      EXPECT_EQ(used[i], table);
      EXPECT_EQ(reads[i], expected_reads);
      EXPECT_EQ(changes[i], expected_changes);
    }
    EXPECT_EQ(manager->TableCount(), tables);
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
  });
}

// Many threads read one table at once through policies of their own, each
// selected with another code of the family, for many rounds.
TEST(ConcurrentRequests, ManyThreadsReadOneSharedTableThroughSeparatePolicies) {
  InChild([] {
    CmxPtr<CmxConcord_i> alone;
    ASSERT_HR(MX_S_OK, NewPolicy(alone));
    ASSERT_HR(MX_S_OK, alone->SetFormatCode(kJpegFormat));
    std::array<std::string, 2> expected;
    for (int digest = 0; digest < 2; ++digest) {
      FullFile file(kJpegFormat, digest == 0 ? FileDigest::kMatches : FileDigest::kDiffers);
      expected[digest] = ReadEveryProperty(alone.get(), file);
    }
    MWGConditionTableMgr* manager = ConcordNs::TableManager();
    MWGConditionTable* table = manager->GetTable(kJpegFormat);
    const size_t registered = mxCOMNs::RegisteredGlobalObjectCount();
    const uint32_t living = mxCOMNs::LivingObjectCount();

    constexpr int kThreads = 32;
    constexpr int kRounds = 8;
    std::array<int, kThreads> mismatches{};
    std::array<MWGConditionTable*, kThreads> used{};
    OnThreadsAtOnce(kThreads, [&](int i, const std::function<void()>& start) {
      CmxPtr<CmxConcord_i> policy;
      if (CMX_FAILED(NewPolicy(policy))) return;
      const uint16_t code = static_cast<uint16_t>(0x0200 + i);
      if (CMX_FAILED(policy->SetFormatCode(code))) return;
      used[i] = manager->GetTable(code);
      FullFile file(kJpegFormat, i % 2 == 0 ? FileDigest::kMatches : FileDigest::kDiffers);
      start();
      for (int round = 0; round < kRounds; ++round) {
        if (ReadEveryProperty(policy.get(), file) != expected[i % 2]) ++mismatches[i];
      }
    });

    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(used[i], table) << i;
      EXPECT_EQ(mismatches[i], 0) << "thread " << i << " read other answers";
    }
    EXPECT_EQ(manager->TableCount(), 1u);
    EXPECT_EQ(mxCOMNs::RegisteredGlobalObjectCount(), registered);
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
  });
}

// Sixteen threads send their requests through one policy object at once,
// each on a store of its own: the texts the policy has parsed are shared
// by every request, and each thread still gets the answers and the file
// changes of a policy of its own.
TEST(ConcurrentRequests, SixteenThreadsShareOnePolicyObject) {
  InChild([] {
    std::string expected_reads, expected_changes;
    {
      CmxPtr<CmxConcord_i> alone;
      ASSERT_HR(MX_S_OK, NewPolicy(alone));
      ASSERT_HR(MX_S_OK, alone->SetFormatCode(kJpegFormat));
      FullFile file(kJpegFormat, FileDigest::kDiffers);
      expected_reads = ReadEveryProperty(alone.get(), file);
      expected_changes = ChangeEveryProperty(alone.get(), kJpegFormat);
    }
    CmxPtr<CmxConcord_i> shared;
    ASSERT_HR(MX_S_OK, NewPolicy(shared));
    ASSERT_HR(MX_S_OK, shared->SetFormatCode(kJpegFormat));

    constexpr int kThreads = 16;
    std::array<std::string, kThreads> reads, changes;
    OnThreadsAtOnce(kThreads, [&](int i, const std::function<void()>& start) {
      FullFile file(kJpegFormat, FileDigest::kDiffers);
      start();
      reads[i] = ReadEveryProperty(shared.get(), file);
      changes[i] = ChangeEveryProperty(shared.get(), kJpegFormat);
    });
    for (int i = 0; i < kThreads; ++i) {
      SCOPED_TRACE(testing::Message() << "thread " << i);
      EXPECT_EQ(reads[i], expected_reads);
      EXPECT_EQ(changes[i], expected_changes);
    }
  });
}

}  // namespace
}  // namespace concord_test
