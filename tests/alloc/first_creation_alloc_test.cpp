// SPDX-License-Identifier: MIT
// The creations that build process-wide state, with each of their
// allocations refused in turn: the factory, the first policy (which makes
// the table manager) and the first selection of a family (which builds the
// vocabulary and the family's table). Every run is a forked child of this
// process, which never touches the library itself, so every run meets a
// freshly loaded library. A refused creation must fail with the
// out-of-memory code, leave no object, table or registration behind, and
// let the next attempt succeed; a creation that reports success must have
// done all its work.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "alloc/alloc_steps.h"
#include "concord/concord.h"
#include "policy/condition_table_mgr.h"
#include "query/quick_lookup_table.h"
#include "runtime/com_ptr.h"
#include "runtime/global_registry.h"
#include "runtime/living_objects.h"
#include "support/allocation_failure.h"
#include "support/full_file.h"
#include "support/policy_access.h"
#include "support/result_assert.h"
#include "values/variant.h"

namespace concord_test {
namespace {

using mxCOMNs::CmxPtr;

// The parsed paths a JPEG or TIFF table keeps; the BMP table's conditions
// find none of their macros and keep none.
constexpr uint32_t kPathsPerTable = 40;  // 38 of the conditions, 2 for the digest

uint32_t PathsKeptBy(uint16_t format) { return (format & 0xff00) == 0x0500 ? 0 : kPathsPerTable; }

// A selected table answers every property of a full file; the orientation
// and the place of creation stay the host's.
void ExpectTableAnswers(CmxConcord_i* policy, uint16_t format) {
  FullFile file(format, FileDigest::kMatches);
  for (const PropertyQuery& query : AllPropertyQueries()) {
    CmxPtr<CmxVariant_i> value;
    ASSERT_HR(MX_S_OK, mxCOMNs::CreateVariant(value.Put()));
    const int32_t read = policy->ReadText(query.path, file.host(), value.get());
    if ((format & 0xff00) == 0x0500) {
      // The file's paths find no macros of the BMP family.
      EXPECT_HR(MX_E_QUERY_UNKNOWNMACRO, read) << Narrow(query.path);
    } else if (std::string(query.property) == "orientation" ||
               std::string(query.property) == "location created") {
      EXPECT_HR(CONCORD_E_NOTMINE, read) << Narrow(query.path);
    } else {
      EXPECT_TRUE(CMX_SUCCEEDED(read)) << Narrow(query.path) << ": " << DescribeResult(read);
    }
  }
}

TEST(FirstCreationAllocationTest, CreateObjectFailsCleanly) {
  ForEachAllocationInChildren("CreateObject", [](long successes, FailureMode mode) {
    const uint32_t living = mxCOMNs::LivingObjectCount();
    CmxPtr<CmxConcordFactory_i> factory;
    int32_t made;
    bool refused;
    {
      FailAllocationsAfter fail(successes, mode);
      made = NewFactory(factory);
      refused = fail.Refused();
    }
    if (CMX_FAILED(made)) {
      EXPECT_TRUE(refused);
      EXPECT_HR(MX_E_OUTOFMEMORY, made);
      EXPECT_FALSE(factory);
      EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
      EXPECT_HR(MX_S_OK, NewFactory(factory));
    }
    EXPECT_TRUE(factory);
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), living + 1);
    factory.Reset();
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
    return refused ? StepEnd::kRefused : StepEnd::kCompleted;
  });
}

// The first policy of the process also makes and registers the manager.
TEST(FirstCreationAllocationTest, FirstCreatePolicyFailsCleanly) {
  ForEachAllocationInChildren("the first CreatePolicy", [](long successes, FailureMode mode) {
    CmxPtr<CmxConcordFactory_i> factory;
    EXPECT_HR(MX_S_OK, NewFactory(factory));
    EXPECT_EQ(ConcordNs::TableManager(), nullptr) << "the parent made the manager";
    const uint32_t living = mxCOMNs::LivingObjectCount();
    const size_t registered = mxCOMNs::RegisteredGlobalObjectCount();
    CmxPtr<CmxConcord_i> policy;
    int32_t made;
    bool refused;
    {
      FailAllocationsAfter fail(successes, mode);
      made = factory->CreatePolicy(nullptr, policy.Put());
      refused = fail.Refused();
    }
    if (CMX_FAILED(made)) {
      EXPECT_TRUE(refused);
      EXPECT_HR(MX_E_OUTOFMEMORY, made);
      EXPECT_FALSE(policy);
      EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
      // No manager, or one that is complete and registered.
      EXPECT_EQ(mxCOMNs::RegisteredGlobalObjectCount(),
                registered + (ConcordNs::TableManager() != nullptr ? 1 : 0));
      EXPECT_HR(MX_S_OK, factory->CreatePolicy(nullptr, policy.Put()));
    }
    EXPECT_TRUE(policy);
    EXPECT_NE(ConcordNs::TableManager(), nullptr);
    EXPECT_EQ(mxCOMNs::RegisteredGlobalObjectCount(), registered + 1);
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), living + 1);
    policy.Reset();
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
    return refused ? StepEnd::kRefused : StepEnd::kCompleted;
  });
}

// A family selected for the first time: built, initialised and published
// whole, or not at all. `before` is a family selected first without
// failures (0: none, so the vocabulary is built during the step too).
StepEnd SelectFreshFamily(uint16_t before, uint16_t format, long successes, FailureMode mode) {
  CmxPtr<CmxConcord_i> policy;
  EXPECT_HR(MX_S_OK, NewPolicy(policy));
  if (!policy) return StepEnd::kCompleted;
  if (before != 0) {
    CmxPtr<CmxConcord_i> first;
    EXPECT_HR(MX_S_OK, NewPolicy(first));
    EXPECT_HR(MX_S_OK, first->SetFormatCode(before));
  }
  ConcordNs::MWGConditionTableMgr* manager = ConcordNs::TableManager();
  const size_t tables = manager->TableCount();
  const bool had_vocabulary = mxCOMNs::QuickLookUpTable::Instance() != nullptr;
  const size_t registered = mxCOMNs::RegisteredGlobalObjectCount();
  const uint32_t living = mxCOMNs::LivingObjectCount();

  int32_t selected;
  bool refused;
  {
    FailAllocationsAfter fail(successes, mode);
    selected = policy->SetFormatCode(format);
    refused = fail.Refused();
  }
  // A vocabulary, once there, is complete and registered once.
  const bool has_vocabulary = mxCOMNs::QuickLookUpTable::Instance() != nullptr;
  EXPECT_EQ(mxCOMNs::RegisteredGlobalObjectCount(),
            registered + (has_vocabulary && !had_vocabulary ? 1 : 0));
  if (CMX_FAILED(selected)) {
    EXPECT_TRUE(refused);
    EXPECT_HR(MX_E_OUTOFMEMORY, selected);
    EXPECT_EQ(manager->TableCount(), tables);
    EXPECT_EQ(mxCOMNs::LivingObjectCount(), living);
    // The code stays stored without a table; another code of the family
    // builds the table now.
    EXPECT_HR(MX_S_UNCHANGED, policy->SetFormatCode(format));
    FullFile file(format, FileDigest::kMatches);
    EXPECT_HR(CONCORD_E_NOTALLOWED, policy->Synchronize(file.host()));
    EXPECT_HR(MX_S_OK, policy->SetFormatCode(static_cast<uint16_t>(format + 1)));
  } else {
    EXPECT_HR(MX_S_OK, selected);
  }
  EXPECT_EQ(manager->TableCount(), tables + 1);
  EXPECT_NE(mxCOMNs::QuickLookUpTable::Instance(), nullptr);
  // Every condition parsed every path: nothing of the table was skipped.
  EXPECT_EQ(mxCOMNs::LivingObjectCount(), living + PathsKeptBy(format));
  ExpectTableAnswers(policy.get(), format);
  return refused ? StepEnd::kRefused : StepEnd::kCompleted;
}

struct FamilyRow {
  const char* name;
  uint16_t before;
  uint16_t format;
};

class FreshFamilyAllocationTest : public ::testing::TestWithParam<FamilyRow> {};

TEST_P(FreshFamilyAllocationTest, SetFormatCodeBuildsTheWholeTableOrNothing) {
  const FamilyRow& row = GetParam();
  const std::string what = std::string("SetFormatCode, ") + row.name;
  ForEachAllocationInChildren(what.c_str(), [&](long successes, FailureMode mode) {
    return SelectFreshFamily(row.before, row.format, successes, mode);
  });
}

const FamilyRow kFamilies[] = {
    {"JPEG first in the process", 0, kJpegFormat}, {"TIFF first in the process", 0, kTiffFormat},
    {"BMP first in the process", 0, kBmpFormat},   {"TIFF after JPEG", kJpegFormat, kTiffFormat},
    {"JPEG after BMP", kBmpFormat, kJpegFormat},
};

INSTANTIATE_TEST_SUITE_P(Families, FreshFamilyAllocationTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<FamilyRow>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != 0; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace concord_test
