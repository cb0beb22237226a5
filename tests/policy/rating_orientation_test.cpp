// SPDX-License-Identifier: MIT
// The rating through a real policy and its table: one XMP form, held to
// -1..5 on write and on read, written as text, refusing what is not one
// number; the orientation, the place of creation and queries of other root
// kinds, which every condition leaves to the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "concord/concord.h"
#include "policy/condition_policy_host.h"

namespace concord_test {
namespace {

constexpr const char16_t* kRating = u"/$(XMP)/xmp:Rating";

const uint16_t kFormats[] = {kJpegFormat, kTiffFormat};

class RatingHost : public ConditionPolicyHost {
 protected:
  // A file whose Exif and IPTC forms hold items of their own, including the
  // Exif rating tag, so any reach into them would show.
  void FillOtherForms() {
    ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IFD)/{uint=0x4746}", u"2"));
    ASSERT_HR(MX_S_OK, store_.PutText(u"/$(EXIF)/{uint=0x8298}", u"Exif text"));
    ASSERT_HR(MX_S_OK, store_.PutText(u"/$(IPTC)/{int=116}", u"IPTC text"));
    const std::vector<uint8_t> iim = {0x1c, 0x02, 0x74, 0x00, 0x01, 'i'};
    block_.SetSerialisation(iim);
    store_.SetIimBlock(&block_);
    ASSERT_HR(MX_S_OK, StoreIimDigestOf(store_, {1, 2, 3}));
  }

  // Every call went to the XMP form or named no item at all.
  void ExpectOnlyXmpReached() {
    for (const StoreCall& call : store_.Calls()) {
      EXPECT_TRUE(call.form == StoreForm::kXmp || call.form == StoreForm::kNone)
          << ::testing::PrintToString(call);
    }
    EXPECT_EQ(store_.TextAt(u"/$(IFD)/{uint=0x4746}"), u"2");
    EXPECT_EQ(store_.TextAt(u"/$(EXIF)/{uint=0x8298}"), u"Exif text");
    EXPECT_EQ(store_.TextAt(u"/$(IPTC)/{int=116}"), u"IPTC text");
  }

  // The store's calls other than format-code queries, in order.
  std::vector<StoreOp> Ops() const {
    std::vector<StoreOp> ops;
    for (const StoreCall& call : store_.Calls()) {
      if (call.op != StoreOp::kGetFormatCode) ops.push_back(call.op);
    }
    return ops;
  }
};

// --- writes ------------------------------------------------------------------------------------

struct RatingWriteCase {
  const char16_t* text;
  const char16_t* stored;
};

void PrintTo(const RatingWriteCase& row, std::ostream* os) {
  *os << '"' << Narrow(row.text) << '"';
}

// A number within the range keeps the caller's spelling; one outside is
// replaced by the limit's text.
const RatingWriteCase kWriteRows[] = {
    {u"3", u"3"},
    {u"7", u"5"},
    {u"-3", u"-1"},
    {u"5", u"5"},
    {u"-1", u"-1"},
    {u"4.5", u"4.5"},
    {u"2.50", u"2.50"},
    {u"5.5", u"5"},
    {u"-1.5", u"-1"},
    {u"1e3", u"5"},
    {u"0", u"0"},
    {u"+2", u"+2"},
    {u" 2", u" 2"},  // leading white space is part of a
                     // valid number
    {u"010", u"5"},  // a float is always decimal: ten
    {u"5.000001", u"5"},
    {u"5.0000001", u"5.0000001"},  // 5 as a float: within the range
};

class RatingWriteTest : public RatingHost,
                        public ::testing::TestWithParam<std::tuple<RatingWriteCase, uint16_t>> {};

TEST_P(RatingWriteTest, StoresTheClampedTextInXmpOnly) {
  const auto& [row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  FillOtherForms();
  store_.ClearCalls();
  HostVariant value(row.text);
  EXPECT_HR(MX_S_OK, policy_->WriteText(kRating, &store_, &value));
  EXPECT_EQ(store_.TypeAt(kRating), CMX_VT_TEXT);
  EXPECT_EQ(store_.TextAt(kRating), row.stored);
  EXPECT_EQ(store_.KeysOf(StoreOp::kSetValue), std::vector<std::string>{"XMP xmp:Rating"});
  // The host hears of the write first, and once.
  const std::vector<StoreOp> ops = Ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), StoreOp::kPrepareRatingWrite);
  EXPECT_EQ(store_.PrepareRatingWriteCalls(), 1u);
  ExpectOnlyXmpReached();
  // The caller's value is its input: never clamped or converted.
  EXPECT_EQ(value.Type(), CMX_VT_TEXT);
  EXPECT_EQ(value.AsText(), row.text);
}

INSTANTIATE_TEST_SUITE_P(Values, RatingWriteTest,
                         ::testing::Combine(::testing::ValuesIn(kWriteRows),
                                            ::testing::ValuesIn(kFormats)));

struct RatingRefusalCase {
  const char* name;
  void (*set)(HostVariant&);
  int32_t result;
};

void PrintTo(const RatingRefusalCase& row, std::ostream* os) { *os << row.name; }

const RatingRefusalCase kRefusalRows[] = {
    {"letters", [](HostVariant& v) { v.SetText(u"abc"); }, CONCORD_E_BADNUMBER},
    {"empty text", [](HostVariant& v) { v.SetText(u""); }, CONCORD_E_BADNUMBER},
    {"number and word", [](HostVariant& v) { v.SetText(u"3 stars"); }, CONCORD_E_BADNUMBER},
    {"trailing space", [](HostVariant& v) { v.SetText(u"3 "); }, CONCORD_E_BADNUMBER},
    {"hexadecimal", [](HostVariant& v) { v.SetText(u"0x1"); }, CONCORD_E_BADNUMBER},
    {"beyond float", [](HostVariant& v) { v.SetText(u"1e39"); }, CONCORD_E_BADNUMBER},
    {"denormal", [](HostVariant& v) { v.SetText(u"1e-40"); }, CONCORD_E_BADNUMBER},
    {"nan", [](HostVariant& v) { v.SetText(u"nan"); }, CONCORD_E_BADNUMBER},
    {"int32", [](HostVariant& v) { v.SetInt32(3); }, CONCORD_E_TYPEMISMATCH},
    {"float", [](HostVariant& v) { v.SetFloat(3.0f); }, CONCORD_E_TYPEMISMATCH},
    {"uint16", [](HostVariant& v) { v.SetUInt16(9); }, CONCORD_E_TYPEMISMATCH},
    {"empty", [](HostVariant& v) { v.Clear(); }, CONCORD_E_TYPEMISMATCH},
    {"text array", [](HostVariant& v) { v.SetTexts({u"3"}); }, CONCORD_E_TYPEMISMATCH},
};

class RatingRefusalTest : public RatingHost,
                          public ::testing::TestWithParam<std::tuple<RatingRefusalCase, uint16_t>> {
};

TEST_P(RatingRefusalTest, StoresNothing) {
  const auto& [row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  FillOtherForms();
  ASSERT_HR(MX_S_OK, store_.PutText(kRating, u"2"));
  store_.ClearCalls();
  HostVariant value;
  row.set(value);
  const uint16_t type = value.Type();
  const std::u16string text = value.AsText();
  const std::vector<std::u16string> texts = value.AsTexts();

  EXPECT_HR(row.result, policy_->WriteText(kRating, &store_, &value));
  EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue), 0u);
  EXPECT_EQ(store_.TextAt(kRating), u"2");
  EXPECT_EQ(store_.PrepareRatingWriteCalls(), 1u);
  ExpectOnlyXmpReached();
  EXPECT_EQ(value.Type(), type);
  EXPECT_EQ(value.AsText(), text);
  EXPECT_EQ(value.AsTexts(), texts);
}

INSTANTIATE_TEST_SUITE_P(Values, RatingRefusalTest,
                         ::testing::Combine(::testing::ValuesIn(kRefusalRows),
                                            ::testing::ValuesIn(kFormats)));

class RatingTest : public RatingHost, public ::testing::TestWithParam<uint16_t> {};

// The store's answers decide the result; the preparing query's never does.
TEST_P(RatingTest, WriteResultIsTheStores) {
  ASSERT_NO_FATAL_FAILURE(SelectTable(GetParam()));
  HostVariant value(u"9");
  store_.SetPrepareRatingWriteResult(kRefused);
  EXPECT_HR(MX_S_OK, policy_->WriteText(kRating, &store_, &value));
  EXPECT_EQ(store_.TextAt(kRating), u"5");

  store_.FailOn(StoreOp::kSetValue, kRating, kRefused);
  ASSERT_HR(MX_S_OK, value.SetText(u"-4"));
  EXPECT_HR(kRefused, policy_->WriteText(kRating, &store_, &value));
  EXPECT_EQ(store_.TextAt(kRating), u"5");
  EXPECT_EQ(value.AsText(), u"-4");
  EXPECT_EQ(store_.PrepareRatingWriteCalls(), 2u);
}

TEST_P(RatingTest, UpdateOnlyWritesOnlyAnExistingRating) {
  ASSERT_NO_FATAL_FAILURE(SelectTable(GetParam()));
  constexpr const char16_t* kUpdateOnly = u"@[2:1],/$(XMP)/xmp:Rating";
  HostVariant value(u"4");
  EXPECT_HR(CONCORD_S_SKIPPED, policy_->WriteText(kUpdateOnly, &store_, &value));
  EXPECT_FALSE(store_.Has(kRating));
  EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue), 0u);

  ASSERT_HR(MX_S_OK, store_.PutText(kRating, u"1"));
  EXPECT_HR(MX_S_OK, policy_->WriteText(kUpdateOnly, &store_, &value));
  EXPECT_EQ(store_.TextAt(kRating), u"4");

  // A failing existence check is passed up before anything is judged.
  store_.FailOn(StoreOp::kExists, kRating, kRefused);
  ASSERT_HR(MX_S_OK, value.SetInt32(2));
  EXPECT_HR(kRefused, policy_->WriteText(kUpdateOnly, &store_, &value));
  EXPECT_EQ(store_.TextAt(kRating), u"4");
}

// Only a rating write tells the host it is coming.
TEST_P(RatingTest, NoOtherRequestPreparesARatingWrite) {
  ASSERT_NO_FATAL_FAILURE(SelectTable(GetParam()));
  ASSERT_HR(MX_S_OK, store_.PutText(kRating, u"3"));
  HostVariant value(u"text");
  EXPECT_HR(CONCORD_S_ALLDONE, policy_->WriteText(u"/$(EXIF)/{uint=0x8298}", &store_, &value));
  EXPECT_HR(CONCORD_S_PARTIAL, policy_->WriteText(u"/$(XMP)/photoshop:City", &store_, &value));
  EXPECT_HR(MX_S_OK, policy_->ReadText(kRating, &store_, &value));
  EXPECT_HR(MX_S_OK, policy_->RemoveText(kRating, &store_));
  EXPECT_EQ(store_.PrepareRatingWriteCalls(), 0u);
}

TEST_P(RatingTest, RemoveTakesTheXmpPropertyOnly) {
  ASSERT_NO_FATAL_FAILURE(SelectTable(GetParam()));
  FillOtherForms();
  ASSERT_HR(MX_S_OK, store_.PutText(kRating, u"3"));
  store_.ClearCalls();
  EXPECT_HR(MX_S_OK, policy_->RemoveText(kRating, &store_));
  EXPECT_FALSE(store_.Has(kRating));
  EXPECT_EQ(store_.KeysOf(StoreOp::kRemoveValue), std::vector<std::string>{"XMP xmp:Rating"});
  ExpectOnlyXmpReached();

  // The store's answers pass up unchanged.
  store_.SetMissingRemoveResult(kStoreItemMissing);
  EXPECT_HR(kStoreItemMissing, policy_->RemoveText(kRating, &store_));
  ASSERT_HR(MX_S_OK, store_.PutText(kRating, u"3"));
  store_.FailOn(StoreOp::kRemoveValue, kRating, kRefused);
  EXPECT_HR(kRefused, policy_->RemoveText(kRating, &store_));
  EXPECT_EQ(store_.TextAt(kRating), u"3");
}

INSTANTIATE_TEST_SUITE_P(Formats, RatingTest, ::testing::ValuesIn(kFormats));

// --- reads -------------------------------------------------------------------------------------

struct RatingReadCase {
  const char* name;
  void (*put)(HostVariant&);
  int32_t result;
  const char16_t* text;  // what the caller receives, as text
};

void PrintTo(const RatingReadCase& row, std::ostream* os) { *os << row.name; }

// The stored value is read as the number it begins with and handed back as
// text within the range.
const RatingReadCase kReadRows[] = {
    {"3", [](HostVariant& v) { v.SetText(u"3"); }, MX_S_OK, u"3"},
    {"9", [](HostVariant& v) { v.SetText(u"9"); }, MX_S_OK, u"5"},
    {"-7", [](HostVariant& v) { v.SetText(u"-7"); }, MX_S_OK, u"-1"},
    {"4.5", [](HostVariant& v) { v.SetText(u"4.5"); }, MX_S_OK, u"4.5"},
    {"5", [](HostVariant& v) { v.SetText(u"5"); }, MX_S_OK, u"5"},
    {"-1", [](HostVariant& v) { v.SetText(u"-1"); }, MX_S_OK, u"-1"},
    {"space 2.5", [](HostVariant& v) { v.SetText(u" 2.5"); }, MX_S_OK, u"2.5"},
    {"3 stars", [](HostVariant& v) { v.SetText(u"3 stars"); }, MX_S_OK, u"3"},
    {"letters", [](HostVariant& v) { v.SetText(u"abc"); }, MX_S_OK, u"0"},
    {"float 9.5", [](HostVariant& v) { v.SetFloat(9.5f); }, MX_S_OK, u"5"},
    {"double -2", [](HostVariant& v) { v.SetDouble(-2.0); }, MX_S_OK, u"-1"},
    {"uint16 3", [](HostVariant& v) { v.SetUInt16(3); }, MX_S_OK, u"3"},
    {"int32 -4", [](HostVariant& v) { v.SetInt32(-4); }, MX_S_OK, u"-1"},
    // No number to take from an array: the conversion's refusal.
    {"text array", [](HostVariant& v) { v.SetTexts({u"3"}); }, MX_E_NOTSUPPORTED, u""},
};

class RatingReadTest : public RatingHost,
                       public ::testing::TestWithParam<std::tuple<RatingReadCase, uint16_t>> {};

TEST_P(RatingReadTest, HandsBackClampedText) {
  const auto& [row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  FillOtherForms();
  HostVariant stored;
  row.put(stored);
  ASSERT_HR(MX_S_OK, store_.Put(kRating, stored));
  store_.ClearCalls();
  HostVariant value(u"left over");
  EXPECT_HR(row.result, policy_->ReadText(kRating, &store_, &value));
  if (CMX_SUCCEEDED(row.result)) {
    EXPECT_EQ(value.Type(), CMX_VT_TEXT);
    EXPECT_EQ(value.AsText(), row.text);
  }
  // A read changes nothing in the file and asks no other form or digest.
  EXPECT_EQ(store_.KeysOf(StoreOp::kGetValue), std::vector<std::string>{"XMP xmp:Rating"});
  EXPECT_EQ(store_.CountCalls(StoreOp::kSetValue) + store_.CountCalls(StoreOp::kRemoveValue), 0u);
  HostVariant after;
  ASSERT_HR(MX_S_OK, store_.Get(kRating, after));
  EXPECT_EQ(after.Type(), stored.Type());
  EXPECT_EQ(after.AsText(), stored.AsText());
  ExpectOnlyXmpReached();
}

INSTANTIATE_TEST_SUITE_P(Values, RatingReadTest,
                         ::testing::Combine(::testing::ValuesIn(kReadRows),
                                            ::testing::ValuesIn(kFormats)));

TEST_P(RatingTest, ReadOfAMissingRatingIsTheStoresFailure) {
  ASSERT_NO_FATAL_FAILURE(SelectTable(GetParam()));
  FillOtherForms();
  HostVariant value(u"left over");
  EXPECT_HR(kStoreItemMissing, policy_->ReadText(kRating, &store_, &value));
  EXPECT_EQ(value.Type(), CMX_VT_EMPTY);
  store_.FailOn(StoreOp::kGetValue, kRating, kRefused);
  EXPECT_HR(kRefused, policy_->ReadText(kRating, &store_, &value));
}

// --- requests no condition takes ---------------------------------------------------------------

// The orientation, the place of creation, other XMP names, the Exif rating
// tag and any query of another root kind are the host's, whatever the file
// holds there.
struct HostsQuery {
  const char16_t* query;
  bool holds_item;  // the file holds an item there
};

void PrintTo(const HostsQuery& row, std::ostream* os) { *os << Narrow(row.query); }

const HostsQuery kHostsQueries[] = {
    {u"/$(IFD)/{uint=0x0112}", true},
    {u"/$(IFD)/{ushort=274}", true},
    {u"/$(GPS)/{uint=0x8825}", false},  // the GPS directory itself
    {u"/$(GPS)/{uint=0x8298}", true},
    {u"/$(GPS)/{ushort=270}", true},
    {u"/$(XMP)/xmp:RatingX", true},
    {u"/$(XMP)/<xmpseq>xmp:Rating", false},
    {u"/$(XMP)/xmpx:Rating", true},
    {u"/$(IFD)/{uint=0x4746}", true},
    {u"/$(MAKERNOTE)/{uint=0x8298}", true},
    {u"/$(PSIR)/{int=116}", true},
    {u"/$(IIM-HASH)", true},
};

class HostsQueryTest : public ConditionPolicyHost,
                       public ::testing::TestWithParam<std::tuple<HostsQuery, uint16_t>> {};

TEST_P(HostsQueryTest, EveryOperationIsNotMine) {
  const auto& [row, format] = GetParam();
  ASSERT_NO_FATAL_FAILURE(SelectTable(format));
  if (row.holds_item) {
    ASSERT_HR(MX_S_OK, store_.PutText(row.query, u"host's"));
  }
  store_.ClearCalls();
  HostVariant value(u"7");
  EXPECT_HR(CONCORD_E_NOTMINE, policy_->ReadText(row.query, &store_, &value));
  EXPECT_HR(CONCORD_E_NOTMINE, policy_->WriteText(row.query, &store_, &value));
  EXPECT_HR(CONCORD_E_NOTMINE, policy_->RemoveText(row.query, &store_));
  EXPECT_EQ(value.AsText(), u"7");
  EXPECT_EQ(Touches(), 0u);
  if (row.holds_item) {
    EXPECT_EQ(store_.TextAt(row.query), u"host's");
  }
}

INSTANTIATE_TEST_SUITE_P(Queries, HostsQueryTest,
                         ::testing::Combine(::testing::ValuesIn(kHostsQueries),
                                            ::testing::ValuesIn(kFormats)));

}  // namespace
}  // namespace concord_test
