// SPDX-License-Identifier: MIT
// Copyright and description through a real policy and its table: the read
// precedence over Exif, IPTC and the default XMP item, writes that create
// only Exif, removals that spread, and which languages the conditions claim.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "concord/concord.h"
#include "policy/condition_policy_host.h"

namespace concord_test {
namespace {

constexpr ConditionPaths kCopyright = {"copyright",
                                       u"/$(EXIF)/{uint=0x8298}",
                                       u"/$(IPTC)/{int=116}",
                                       u"/$(XMP)/<xmpalt>dc:rights['x-default']",
                                       "EXIF 0x8298",
                                       "IPTC 116",
                                       "XMP dc:rights['x-default']"};
constexpr ConditionPaths kDescription = {"description",
                                         u"/$(IFD)/{ushort=270}",
                                         u"/$(IPTC)/{int=120}",
                                         u"/$(XMP)/<xmpalt>dc:description['x-default']",
                                         "IFD0 0x010E",
                                         "IPTC 120",
                                         "XMP dc:description['x-default']"};

constexpr Form E = kExifForm;
constexpr Form I = kIptcForm;
constexpr Form X = kXmpForm;

// Exif wins unless the digest reports a changed IIM block; then IPTC wins
// over whichever other form is there. Both tie-breaks are false.
const ReadCase kReadRows[] = {
    {E, DigestState::kNone, E, MX_S_OK},
    {I, DigestState::kNone, I, MX_S_OK},
    {X, DigestState::kNone, X, MX_S_OK},
    {kNoForm, DigestState::kNone, kNoForm, kStoreItemMissing},  // the XMP read's own code
    {kAllForms, DigestState::kNone, E, MX_S_OK},
    {kAllForms, DigestState::kMatches, E, MX_S_OK},
    {kAllForms, DigestState::kDiffers, I, MX_S_OK},
    {kAllForms, DigestState::kUnreadable, I, MX_S_OK},
    {I | X, DigestState::kNone, X, MX_S_OK},
    {I | X, DigestState::kMatches, X, MX_S_OK},
    {I | X, DigestState::kDiffers, I, MX_S_OK},
    {I | E, DigestState::kNone, E, MX_S_OK},
    {I | E, DigestState::kMatches, E, MX_S_OK},
    {I | E, DigestState::kDiffers, I, MX_S_OK},
    // Without IPTC a differing digest item is never weighed.
    {E | X, DigestState::kDiffers, E, MX_S_OK},
    {X, DigestState::kDiffers, X, MX_S_OK},
};

// Exif is created when missing; IPTC and XMP are written only when the file
// has them. A skipped form counts as success.
const WriteCase kWriteRows[] = {
    {E, kNoForm, {E}, CONCORD_S_ALLDONE},
    {E, I, {E, I}, CONCORD_S_ALLDONE},
    {E, kAllForms, {E, I, X}, CONCORD_S_ALLDONE},
    {I, kNoForm, {E}, CONCORD_S_ALLDONE},  // no IIM block: only Exif is set
    {I, I | E, {I, E}, CONCORD_S_ALLDONE},
    {I, kAllForms, {I, X, E}, CONCORD_S_ALLDONE},
    {X, kNoForm, {E}, CONCORD_S_ALLDONE},
    {X, X, {X, E}, CONCORD_S_ALLDONE},
    {X, kAllForms, {X, I, E}, CONCORD_S_ALLDONE},
    // A refused other form only costs that form; a refused queried form
    // stops the write and is what the caller hears.
    {E, kAllForms, {E, X}, CONCORD_S_PARTIAL, I},
    {I, kAllForms, {}, kRefused, I},
};

const RemoveCase kRemoveRows[] = {
    {E, kAllForms, kNoForm, {E, I, X}, CONCORD_S_ALLDONE},
    {I, kAllForms, kNoForm, {I, X, E}, CONCORD_S_ALLDONE},
    {X, kAllForms, kNoForm, {X, I, E}, CONCORD_S_ALLDONE},
    {X, X, kNoForm, {X}, CONCORD_S_ALLDONE},        // absent forms are not asked
    {I, kNoForm, kNoForm, {I}, CONCORD_S_ALLDONE},  // a missing item removes as 0
    {E, kAllForms, E, {E, I, X}, CONCORD_S_PARTIAL},
    {X, kAllForms, kAllForms, {X, I, E}, CONCORD_E_NOTMINE},
};

const uint16_t kFormats[] = {kJpegFormat, kTiffFormat};

class LangAltReadTest
    : public GeneralPatternChecks,
      public ::testing::TestWithParam<std::tuple<ConditionPaths, ReadCase, uint16_t>> {};

TEST_P(LangAltReadTest, PrecedenceThroughEachForm) {
  const auto& [paths, row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  CheckRead(paths, row);
}

INSTANTIATE_TEST_SUITE_P(Rows, LangAltReadTest,
                         ::testing::Combine(::testing::Values(kCopyright, kDescription),
                                            ::testing::ValuesIn(kReadRows),
                                            ::testing::ValuesIn(kFormats)));

class LangAltWriteTest
    : public GeneralPatternChecks,
      public ::testing::TestWithParam<std::tuple<ConditionPaths, WriteCase, uint16_t>> {};

TEST_P(LangAltWriteTest, QueriedFormFirstAndOnlyExifCreated) {
  const auto& [paths, row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  CheckWrite(paths, row);
}

INSTANTIATE_TEST_SUITE_P(Rows, LangAltWriteTest,
                         ::testing::Combine(::testing::Values(kCopyright, kDescription),
                                            ::testing::ValuesIn(kWriteRows),
                                            ::testing::ValuesIn(kFormats)));

class LangAltRemoveTest
    : public GeneralPatternChecks,
      public ::testing::TestWithParam<std::tuple<ConditionPaths, RemoveCase, uint16_t>> {};

TEST_P(LangAltRemoveTest, SpreadsToTheFormsTheFileHas) {
  const auto& [paths, row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  CheckRemove(paths, row);
}

INSTANTIATE_TEST_SUITE_P(Rows, LangAltRemoveTest,
                         ::testing::Combine(::testing::Values(kCopyright, kDescription),
                                            ::testing::ValuesIn(kRemoveRows),
                                            ::testing::ValuesIn(kFormats)));

// --- which XMP queries are the conditions' ------------------------------------------------------

struct LanguageCase {
  ConditionPaths paths;
  const char16_t* query;
  bool claimed;
  bool own_item;  // the query names an item of its own, which the file holds
};

void PrintTo(const LanguageCase& row, std::ostream* os) { *os << Narrow(row.query); }

// The default item in any letter case, and the alternative without a
// language, are the conditions'; any other language, another keyword or
// another name is not.
const LanguageCase kLanguageRows[] = {
    {kCopyright, u"/$(XMP)/<xmpalt>dc:rights['x-default']", true, false},
    {kCopyright, u"/$(XMP)/<xmpalt>dc:rights['X-DEFAULT']", true, false},
    {kCopyright, u"/$(XMP)/<xmpalt>dc:rights[\"X-Default\"]", true, false},
    {kCopyright, u"/$(XMP)/<xmpalt>dc:rights", true, false},
    {kCopyright, u"/$(XMP)/<xmpalt>dc:rights['de-DE']", false, true},
    {kCopyright, u"/$(XMP)/<xmpalt>dc:rights['x-defaults']", false, true},  // longer
    {kCopyright, u"/$(XMP)/<xmpalt>dc:rights['x-defaul']", false, true},    // shorter
    {kCopyright, u"/$(XMP)/<xmpalt>dc:rights['x_default']", false, true},
    {kCopyright, u"/$(XMP)/dc:rights", false, false},  // a simple property, not the alternative
    {kCopyright, u"/$(XMP)/<xmpbag>dc:rights", false, false},
    {kCopyright, u"/$(XMP)/<xmpalt>dc:rightsX['x-default']", false, true},
    {kCopyright, u"/$(XMP)/<xmpalt>xmp:rights['x-default']", false, true},
    {kDescription, u"/$(XMP)/<xmpalt>dc:description['x-default']", true, false},
    {kDescription, u"/$(XMP)/<xmpalt>dc:description['X-DEFAULT']", true, false},
    {kDescription, u"/$(XMP)/<xmpalt>dc:description", true, false},
    {kDescription, u"/$(XMP)/<xmpalt>dc:description['fr']", false, true},
    {kDescription, u"/$(XMP)/<xmpalt>dc:description['x-default-x']", false, true},
    {kDescription, u"/$(XMP)/dc:description", false, false},
};

class LanguageTest : public ConditionPolicyHost,
                     public ::testing::TestWithParam<std::tuple<LanguageCase, uint16_t>> {};

TEST_P(LanguageTest, OnlyTheDefaultItemIsClaimed) {
  const auto& [row, format] = GetParam();
  const ConditionPaths& paths = row.paths;
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  Fill(paths, kAllForms, DigestState::kNone);
  if (row.own_item) {
    ASSERT_HR(MX_S_OK, store_.PutText(row.query, u"own text"));
  }
  store_.ClearCalls();

  HostVariant value(u"new");
  if (!row.claimed) {
    // Left to the host: no form is read, written or removed.
    EXPECT_HR(CONCORD_E_NOTMINE, policy_->ReadText(row.query, &store_, &value));
    EXPECT_HR(CONCORD_E_NOTMINE, policy_->WriteText(row.query, &store_, &value));
    EXPECT_HR(CONCORD_E_NOTMINE, policy_->RemoveText(row.query, &store_));
    EXPECT_EQ(value.AsText(), u"new");
    EXPECT_EQ(Touches(), 0u);
    EXPECT_EQ(Holding(paths), kAllForms);
    EXPECT_EQ(store_.TextAt(paths.xmp), TextOf(kXmpForm));
    if (row.own_item) {
      EXPECT_EQ(store_.TextAt(row.query), u"own text");
    }
    return;
  }
  // Claimed: the read goes by the precedence (Exif here), the write sets
  // the queried item first and then IPTC and Exif, the removal spreads.
  EXPECT_HR(MX_S_OK, policy_->ReadText(row.query, &store_, &value));
  EXPECT_EQ(value.AsText(), TextOf(kExifForm));
  ASSERT_HR(MX_S_OK, value.SetText(u"new"));
  EXPECT_HR(CONCORD_S_ALLDONE, policy_->WriteText(row.query, &store_, &value));
  // The queried item is written at the query itself, whatever its spelling.
  const std::vector<std::string> writes = store_.KeysOf(StoreOp::kSetValue);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(store_.FormsOf(StoreOp::kSetValue).front(), StoreForm::kXmp);
  EXPECT_EQ(writes[1], paths.iptc_key);
  EXPECT_EQ(writes[2], paths.exif_key);
  EXPECT_EQ(store_.TextAt(paths.exif), u"new");
  EXPECT_EQ(store_.TextAt(paths.iptc), u"new");
  EXPECT_EQ(store_.TextAt(paths.xmp), u"new");
  EXPECT_HR(CONCORD_S_ALLDONE, policy_->RemoveText(row.query, &store_));
  EXPECT_EQ(Holding(paths), kNoForm);
}

INSTANTIATE_TEST_SUITE_P(Queries, LanguageTest,
                         ::testing::Combine(::testing::ValuesIn(kLanguageRows),
                                            ::testing::ValuesIn(kFormats)));

// Each Exif tag is looked for in its own directory only.
struct DirectoryCase {
  const char16_t* stored_at;
  const char16_t* query;
  int32_t result;
  const char16_t* text;  // empty: nothing comes back
};

void PrintTo(const DirectoryCase& row, std::ostream* os) {
  *os << Narrow(row.stored_at) << " read as " << Narrow(row.query);
}

const DirectoryCase kDirectoryRows[] = {
    {u"/$(IFD)/{uint=0x8298}", u"/$(EXIF)/{uint=0x8298}", kStoreItemMissing, u""},
    {u"/$(IFD)/{uint=0x8298}", u"/$(IFD)/{uint=0x8298}", CONCORD_E_NOTMINE, u""},
    {u"/$(EXIF)/{uint=0x8298}", u"/$(EXIF)/{uint=0x8298}", MX_S_OK, u"tag"},
    {u"/$(EXIF)/{ushort=270}", u"/$(IFD)/{ushort=270}", kStoreItemMissing, u""},
    {u"/$(EXIF)/{ushort=270}", u"/$(EXIF)/{ushort=270}", CONCORD_E_NOTMINE, u""},
    {u"/$(IFD)/{ushort=270}", u"/$(IFD)/{ushort=270}", MX_S_OK, u"tag"},
    {u"/$(1stIFD)/{ushort=270}", u"/$(1stIFD)/{ushort=270}", CONCORD_E_NOTMINE, u""},
};

class DirectoryTest : public ConditionPolicyHost,
                      public ::testing::TestWithParam<std::tuple<DirectoryCase, uint16_t>> {};

TEST_P(DirectoryTest, TagsAreFoundInTheirOwnDirectoryOnly) {
  const auto& [row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  ASSERT_HR(MX_S_OK, store_.PutText(row.stored_at, u"tag"));
  HostVariant value;
  EXPECT_HR(row.result, policy_->ReadText(row.query, &store_, &value));
  EXPECT_EQ(value.AsText(), row.text);
}

INSTANTIATE_TEST_SUITE_P(Tags, DirectoryTest,
                         ::testing::Combine(::testing::ValuesIn(kDirectoryRows),
                                            ::testing::ValuesIn(kFormats)));

}  // namespace
}  // namespace concord_test
