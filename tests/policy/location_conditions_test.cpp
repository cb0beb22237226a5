// SPDX-License-Identifier: MIT
// City, state, country and sublocation through a real policy and its table:
// two forms, IPTC and XMP, with XMP the one a write may create; and the
// place-of-creation GPS path, which is left to the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "concord/concord.h"
#include "policy/condition_policy_host.h"

namespace concord_test {
namespace {

constexpr ConditionPaths kCity = {
    "city", nullptr,   u"/$(IPTC)/{int=90}", u"/$(XMP)/photoshop:City",
    "",     "IPTC 90", "XMP photoshop:City"};
constexpr ConditionPaths kState = {
    "state", nullptr,   u"/$(IPTC)/{int=95}", u"/$(XMP)/photoshop:State",
    "",      "IPTC 95", "XMP photoshop:State"};
constexpr ConditionPaths kCountry = {
    "country", nullptr,    u"/$(IPTC)/{int=101}",  u"/$(XMP)/photoshop:Country",
    "",        "IPTC 101", "XMP photoshop:Country"};
constexpr ConditionPaths kSublocation = {"sublocation",
                                         nullptr,
                                         u"/$(IPTC)/{int=92}",
                                         u"/$(XMP)/Iptc4xmpCore:Location",
                                         "",
                                         "IPTC 92",
                                         "XMP Iptc4xmpCore:Location"};

constexpr Form I = kIptcForm;
constexpr Form X = kXmpForm;

// XMP unless the digest reports a changed IIM block; then IPTC.
const ReadCase kReadRows[] = {
    {I, DigestState::kNone, I, MX_S_OK},
    {X, DigestState::kNone, X, MX_S_OK},
    {kNoForm, DigestState::kNone, kNoForm, kStoreItemMissing},  // the XMP read's own code
    {I | X, DigestState::kNone, X, MX_S_OK},
    {I | X, DigestState::kMatches, X, MX_S_OK},
    {I | X, DigestState::kDiffers, I, MX_S_OK},
    {I | X, DigestState::kUnreadable, I, MX_S_OK},
    {X, DigestState::kDiffers, X, MX_S_OK},  // no IPTC: the digest is not weighed
    {I, DigestState::kDiffers, I, MX_S_OK},
};

// XMP is created when missing, IPTC written only when the file has it.
// Without an Exif form no write reaches every form, so a full success is
// CONCORD_S_PARTIAL.
const WriteCase kWriteRows[] = {
    {X, kNoForm, {X}, CONCORD_S_PARTIAL},
    {X, I, {X, I}, CONCORD_S_PARTIAL},
    {X, I | X, {X, I}, CONCORD_S_PARTIAL},
    {I, kNoForm, {X}, CONCORD_S_PARTIAL},  // no IIM block: IPTC is skipped
    {I, I, {I, X}, CONCORD_S_PARTIAL},
    {I, X, {X}, CONCORD_S_PARTIAL},
    {I, I | X, {I, X}, CONCORD_S_PARTIAL},
    {X, I | X, {X}, CONCORD_S_PARTIAL, I},
    {I, I | X, {}, kRefused, I},  // the queried form refused: nothing more
};

const RemoveCase kRemoveRows[] = {
    {X, I | X, kNoForm, {X, I}, CONCORD_S_PARTIAL}, {I, I | X, kNoForm, {I, X}, CONCORD_S_PARTIAL},
    {I, I, kNoForm, {I}, CONCORD_S_PARTIAL},  // no XMP packet: nothing to remove there
    {X, kNoForm, kNoForm, {X}, CONCORD_S_PARTIAL},  {X, I | X, I, {X, I}, CONCORD_S_PARTIAL},
    {I, I | X, I | X, {I, X}, CONCORD_E_NOTMINE},  // every step failed
};

const uint16_t kFormats[] = {kJpegFormat, kTiffFormat};

const auto kConditions = ::testing::Values(kCity, kState, kCountry, kSublocation);

class LocationReadTest
    : public GeneralPatternChecks,
      public ::testing::TestWithParam<std::tuple<ConditionPaths, ReadCase, uint16_t>> {};

TEST_P(LocationReadTest, PrecedenceThroughEachForm) {
  const auto& [paths, row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  CheckRead(paths, row);
}

INSTANTIATE_TEST_SUITE_P(Rows, LocationReadTest,
                         ::testing::Combine(kConditions, ::testing::ValuesIn(kReadRows),
                                            ::testing::ValuesIn(kFormats)));

class LocationWriteTest
    : public GeneralPatternChecks,
      public ::testing::TestWithParam<std::tuple<ConditionPaths, WriteCase, uint16_t>> {};

TEST_P(LocationWriteTest, QueriedFormFirstAndOnlyXmpCreated) {
  const auto& [paths, row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  CheckWrite(paths, row);
  // No Exif item is ever touched.
  EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue, StoreForm::kExif) +
                store_.CountCalls(StoreOp::kSetValue, StoreForm::kIfd),
            0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, LocationWriteTest,
                         ::testing::Combine(kConditions, ::testing::ValuesIn(kWriteRows),
                                            ::testing::ValuesIn(kFormats)));

class LocationRemoveTest
    : public GeneralPatternChecks,
      public ::testing::TestWithParam<std::tuple<ConditionPaths, RemoveCase, uint16_t>> {};

TEST_P(LocationRemoveTest, SpreadsToTheOtherFormWhenTheFileHasIt) {
  const auto& [paths, row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  CheckRemove(paths, row);
}

INSTANTIATE_TEST_SUITE_P(Rows, LocationRemoveTest,
                         ::testing::Combine(kConditions, ::testing::ValuesIn(kRemoveRows),
                                            ::testing::ValuesIn(kFormats)));

// The four conditions own their own datasets and properties only: each
// query is claimed by exactly the condition whose text comes back.
class LocationOwnershipTest : public ConditionPolicyHost,
                              public ::testing::TestWithParam<uint16_t> {};

TEST_P(LocationOwnershipTest, EachPathBelongsToItsOwnCondition) {
  ASSERT_NO_FATAL_FAILURE(SelectTable(GetParam()));
  const ConditionPaths all[] = {kCity, kState, kCountry, kSublocation};
  for (const ConditionPaths& paths : all) {
    ASSERT_HR(MX_S_OK, store_.PutText(paths.xmp, Widen(paths.name).c_str()));
  }
  for (const ConditionPaths& paths : all) {
    for (const char16_t* query : {paths.iptc, paths.xmp}) {
      HostVariant value;
      EXPECT_HR(MX_S_OK, policy_->ReadText(query, &store_, &value)) << Narrow(query);
      EXPECT_EQ(value.AsText(), Widen(paths.name)) << Narrow(query);
    }
  }
  // Neighbouring datasets and names are nobody's.
  for (const char16_t* query :
       {u"/$(IPTC)/{int=91}", u"/$(IPTC)/{int=100}", u"/$(XMP)/photoshop:CityName",
        u"/$(XMP)/<xmpbag>photoshop:City", u"/$(XMP)/Iptc4xmpCore:City", u"/$(EXIF)/{int=90}"}) {
    store_.ClearCalls();
    HostVariant value(u"kept");
    EXPECT_HR(CONCORD_E_NOTMINE, policy_->ReadText(query, &store_, &value)) << Narrow(query);
    EXPECT_HR(CONCORD_E_NOTMINE, policy_->WriteText(query, &store_, &value)) << Narrow(query);
    EXPECT_HR(CONCORD_E_NOTMINE, policy_->RemoveText(query, &store_)) << Narrow(query);
    EXPECT_EQ(value.AsText(), u"kept");
    EXPECT_EQ(Touches(), 0u) << Narrow(query);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, LocationOwnershipTest, ::testing::ValuesIn(kFormats));

}  // namespace
}  // namespace concord_test
