// SPDX-License-Identifier: MIT
// The four block kinds, driven only through BlockInfo_i and
// MetaILstBlockInfo_i as the parser, the store and the conditions use them.
#include "query/block_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "concord/concord.h"
#include "query/block_factory.h"
#include "runtime/com_ptr.h"
#include "support/result_assert.h"
#include "values/portable_string_collection.h"

namespace {

using mxCOMNs::CmxPtr;

// Owns one unattached block for the length of a test.
class BlockHolder {
 public:
  // Takes over the reference the factory returns. The pointer may be null, so tests that depend on
  // the block check get() before using it.
  explicit BlockHolder(int32_t kind) : block_(mxCOMNs::CreateBlockInfo(kind)) {}
  ~BlockHolder() {
    if (block_ != nullptr) block_->Release();
  }
  // A copy would release the same single reference a second time.
  BlockHolder(const BlockHolder&) = delete;
  BlockHolder& operator=(const BlockHolder&) = delete;
  BlockInfo_i* operator->() const { return block_; }
  BlockInfo_i* get() const { return block_; }

 private:
  BlockInfo_i* block_;
};

// Turns null into a visible marker, so a getter that returns null fails the comparison with an
// empty string instead of crashing the test.
std::u16string Text(const char16_t* text) { return text == nullptr ? u"(null)" : text; }

// Reads the list through the interface alone, in stored order, so one comparison covers count,
// values and order.
std::vector<uint32_t> Indexes(BlockInfo_i* block) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < block->GetIndexCount(); ++i) out.push_back(block->GetIndex(i));
  return out;
}

// Copies each text out, so the result stays valid after the collection changes or is released.
std::vector<std::u16string> Texts(CmxStringVector_i* collection) {
  std::vector<std::u16string> out;
  for (uint64_t i = 0; i < collection->GetCount(); ++i) out.push_back(collection->GetTextAt(i));
  return out;
}

// Builds a collection holding the texts in the given order; an empty list gives an empty
// collection. The checks are EXPECT rather than ASSERT because a fatal GoogleTest assertion can
// only be used in a function returning void.
CmxPtr<CmxStringVector_i> Collection(std::initializer_list<const char16_t*> texts) {
  CmxPtr<CmxStringVector_i> collection;
  EXPECT_HR(MX_S_OK, mxStringNs::CreateStringCollection(collection.Put()));
  for (const char16_t* text : texts) EXPECT_HR(MX_S_OK, collection->AddText(text));
  return collection;
}

// What a kind answers before and after every setter has been called once.
struct KindCase {
  int32_t kind;
  int32_t fresh_leading;         // GetLeadingIndex of a new block
  uint32_t fresh_index0;         // GetIndex(0) of a new block
  bool keeps_indexes;            // AddIndex appends
  bool keeps_leading;            // SetLeadingIndex stores
  uint32_t code_after;           // GetCode after SetCode(0x8298) with indexes 3, 4 added first
  int32_t id_after;              // GetId after SetId(77) then SetCode(0x8298)
  const char16_t* name_after;    // after SetName(u"rights")
  const char16_t* prefix_after;  // after SetPrefix(u"dc")
  const char16_t* qual_after;    // after SetQualifier(u"x-default")
  // Whether selector 1 gives a pairs interface; it governs GetExtension and GetPrivateExtension
  // alike.
  bool has_extension;
};

const KindCase kKindCases[] = {
    {CMX_BLOCK_IFD, -1, 0xFFFFFFFF, true, true, 0x8298, 77, u"", u"", u"", false},
    // SetCode on an XMP block selects an array item: id 5506, indexes [code].
    {CMX_BLOCK_XMP, 0, 0xFFFFFFFF, true, false, 0x8298, 5506, u"rights", u"dc", u"x-default",
     false},
    // A macro block keeps only its identifier, text and macro name.
    {CMX_BLOCK_MACRO, 0, 0, false, false, 0, 77, u"rights", u"", u"", false},
    {CMX_BLOCK_METAILST, -1, 0xFFFFFFFF, true, true, 0x8298, 77, u"", u"", u"", true},
};

// Each test runs once per row of kKindCases and makes its own block, so no state passes from one
// kind to the next.
class BlockKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(BlockKindTest, FreshBlockHasInitialValues) {
  const KindCase& c = GetParam();
  BlockHolder block(c.kind);
  ASSERT_NE(block.get(), nullptr);
  EXPECT_EQ(block->GetKind(), c.kind);
  EXPECT_EQ(block->GetId(), 0);
  EXPECT_EQ(block->GetLeadingIndex(), c.fresh_leading);
  // A new XMP block reports the no-index value as its code, where the other kinds report 0.
  EXPECT_EQ(block->GetCode(), c.kind == CMX_BLOCK_XMP ? 0xFFFFFFFFu : 0u);
  EXPECT_EQ(block->GetIndexCount(), 0u);
  // Asks for an index from an empty list: the answer is 0xFFFFFFFF, except for a macro block,
  // which gives 0.
  EXPECT_EQ(block->GetIndex(0), c.fresh_index0);
  EXPECT_EQ(Text(block->GetText()), u"");
  EXPECT_EQ(Text(block->GetName()), u"");
  EXPECT_EQ(Text(block->GetPrefix()), u"");
  EXPECT_EQ(Text(block->GetQualifier()), u"");
  EXPECT_EQ(block->GetExtension(1) != nullptr, c.has_extension);
  EXPECT_EQ(block->GetPrivateExtension(1) != nullptr, c.has_extension);
  // Selectors other than 1 give null even for the kind that has the extension.
  EXPECT_EQ(block->GetExtension(0), nullptr);
  EXPECT_EQ(block->GetPrivateExtension(2), nullptr);
}

TEST_P(BlockKindTest, SettersActOnlyWhereTheKindHasTheField) {
  const KindCase& c = GetParam();
  BlockHolder block(c.kind);
  ASSERT_NE(block.get(), nullptr);
  // The setters return MX_S_OK even where the kind drops the value, so a caller learns what was
  // kept only by reading it back.
  EXPECT_HR(MX_S_OK, block->SetId(77));
  EXPECT_HR(MX_S_OK, block->AddIndex(3));
  EXPECT_HR(MX_S_OK, block->AddIndex(4));
  // Must be checked before SetCode, which replaces the index list of an XMP block.
  EXPECT_EQ(Indexes(block.get()),
            c.keeps_indexes ? std::vector<uint32_t>({3, 4}) : std::vector<uint32_t>());
  EXPECT_HR(MX_S_OK, block->SetLeadingIndex(2));
  EXPECT_EQ(block->GetLeadingIndex(), c.keeps_leading ? 2 : c.fresh_leading);
  EXPECT_HR(MX_S_OK, block->SetCode(0x8298));
  EXPECT_EQ(block->GetCode(), c.code_after);
  // Read after SetCode on purpose: an XMP block has by then changed its id from 77 to 5506, while
  // the other kinds still hold 77.
  EXPECT_EQ(block->GetId(), c.id_after);
  EXPECT_HR(MX_S_OK, block->SetName(u"rights"));
  EXPECT_HR(MX_S_OK, block->SetPrefix(u"dc"));
  EXPECT_HR(MX_S_OK, block->SetQualifier(u"x-default"));
  EXPECT_EQ(Text(block->GetName()), c.name_after);
  EXPECT_EQ(Text(block->GetPrefix()), c.prefix_after);
  EXPECT_EQ(Text(block->GetQualifier()), c.qual_after);
  // Text is the one string that every kind keeps, so the expectation needs no column in the table.
  EXPECT_HR(MX_S_OK, block->SetText(u"<xmpalt>dc:rights['x-default']"));
  EXPECT_EQ(Text(block->GetText()), u"<xmpalt>dc:rights['x-default']");
}

TEST_P(BlockKindTest, NullTextIsRefusedAndKeepsTheOldText) {
  BlockHolder block(GetParam().kind);
  ASSERT_HR(MX_S_OK, block->SetText(u"ifd"));
  // A refused null must leave the earlier text in place, not clear it.
  EXPECT_HR(MX_E_POINTER, block->SetText(nullptr));
  EXPECT_EQ(Text(block->GetText()), u"ifd");
}

// The suffix gives readable test names such as Kind followed by the number. GoogleTest requires
// the names to be unique, so two rows may not share a kind.
INSTANTIATE_TEST_SUITE_P(AllKinds, BlockKindTest, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

TEST(BlockFactoryTest, UnknownKindsGiveNoBlock) {
  // An unknown kind is reported by a null result, which is why BlockHolder accepts null.
  for (int32_t kind : {0, 5, -1, 0x7fffffff}) {
    EXPECT_EQ(mxCOMNs::CreateBlockInfo(kind), nullptr) << kind;
  }
}

TEST(BlockFactoryTest, KindForIdentifier) {
  struct Row {
    int32_t id;
    int32_t kind;
  };
  // The neighbours 5500 and 5501, and 5507 and 5508, pin both edges of the XMP range. Identifiers
  // with no special kind, 0 included, fall back to IFD.
  const Row rows[] = {
      {10, CMX_BLOCK_MACRO}, {384, CMX_BLOCK_METAILST},
      {5500, CMX_BLOCK_IFD}, {5501, CMX_BLOCK_XMP},
      {5507, CMX_BLOCK_XMP}, {5508, CMX_BLOCK_IFD},
      {0, CMX_BLOCK_IFD},    {120, CMX_BLOCK_IFD},
      {145, CMX_BLOCK_IFD},  // "xmp" is a container
  };
  for (const Row& row : rows) EXPECT_EQ(mxCOMNs::BlockKindForId(row.id), row.kind) << row.id;
}

TEST(XmpBlockTest, SetCodeMakesAnArrayItemBlock) {
  BlockHolder block(CMX_BLOCK_XMP);
  block->SetId(5504);
  block->AddIndex(1);
  block->AddIndex(2);
  // Replaces rather than appends: id 5504 with indexes 1, 2 becomes id 5506 with the single index
  // 7.
  EXPECT_HR(MX_S_OK, block->SetCode(7));
  EXPECT_EQ(block->GetId(), 5506);
  EXPECT_EQ(Indexes(block.get()), std::vector<uint32_t>({7}));
  EXPECT_EQ(block->GetCode(), 7u);
  // The root row's code names the root block instead.
  EXPECT_HR(MX_S_OK, block->SetCode(0x10200));
  EXPECT_EQ(block->GetId(), 120);
  // The id differs for this code, but the list is still replaced by the code itself.
  EXPECT_EQ(Indexes(block.get()), std::vector<uint32_t>({0x10200}));
}

TEST(BlockTextTest, LongAndSelfAssignedTextsSurvive) {
  // Longer than any inline buffer, then short again, then each assigned
  // from its own storage.
  const std::u16string long_text(300, u'x');
  for (int32_t kind : {CMX_BLOCK_IFD, CMX_BLOCK_XMP, CMX_BLOCK_MACRO, CMX_BLOCK_METAILST}) {
    BlockHolder block(kind);
    ASSERT_HR(MX_S_OK, block->SetText(long_text.c_str()));
    EXPECT_EQ(Text(block->GetText()), long_text);
    // The argument points into the block's own storage, so a setter that freed or overwrote its
    // buffer before copying would lose the text.
    ASSERT_HR(MX_S_OK, block->SetText(block->GetText()));
    EXPECT_EQ(Text(block->GetText()), long_text);
    ASSERT_HR(MX_S_OK, block->SetText(u"exif"));
    ASSERT_HR(MX_S_OK, block->SetText(block->GetText()));
    EXPECT_EQ(Text(block->GetText()), u"exif");
    ASSERT_HR(MX_S_OK, block->SetName(long_text.c_str()));
    // IFD and item list blocks drop names, so for them this passes back an empty string and checks
    // only that the call succeeds.
    ASSERT_HR(MX_S_OK, block->SetName(block->GetName()));
    // An empty text is a valid value that replaces the old one, unlike null.
    ASSERT_HR(MX_S_OK, block->SetText(u""));
    EXPECT_EQ(Text(block->GetText()), u"");
  }
  // The qualifier is tested on an XMP block alone because the other kinds do not keep one.
  BlockHolder xmp(CMX_BLOCK_XMP);
  ASSERT_HR(MX_S_OK, xmp->SetQualifier(long_text.c_str()));
  ASSERT_HR(MX_S_OK, xmp->SetQualifier(xmp->GetQualifier()));
  EXPECT_EQ(Text(xmp->GetQualifier()), long_text);
  EXPECT_HR(MX_E_POINTER, xmp->SetName(nullptr));
}

TEST(BlockIndexTest, ManyIndexesKeepTheirOrder) {
  BlockHolder block(CMX_BLOCK_IFD);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < 40; ++i) {
    // 7 and 40 share no factor, so this visits each of 0 to 39 once in a scattered order: 0, 7,
    // 14, 21, 28, 35, 2 and so on. Sorting or dropping entries on insertion would show.
    const uint32_t index = (i * 7) % 40;
    expected.push_back(index);
    ASSERT_HR(MX_S_OK, block->AddIndex(index));
  }
  EXPECT_EQ(Indexes(block.get()), expected);
  // Past the end counts as no index, like an empty list.
  EXPECT_EQ(block->GetIndex(40), 0xFFFFFFFFu);
}

// One Validate call and its expected answer. A null name or qualifier means that its setter is not
// called, so the block keeps its initial empty string.
struct ValidateCase {
  // Used as the test name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* what;
  int32_t kind;
  int32_t id;
  const char16_t* name;
  const char16_t* qualifier;
  std::vector<uint32_t> indexes;
  // In the rows below, 0 is a valid block, 1 a missing name, 2 a repeated index, 3 a missing
  // qualifier and 4 an array item without an index.
  int32_t status;
};

class BlockValidateTest : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(BlockValidateTest, GivesTheStatus) {
  const ValidateCase& c = GetParam();
  BlockHolder block(c.kind);
  // The id is set directly and SetCode is left out, since on an XMP block that would overwrite
  // both the id and the indexes under test.
  block->SetId(c.id);
  if (c.name != nullptr) block->SetName(c.name);
  if (c.qualifier != nullptr) block->SetQualifier(c.qualifier);
  for (uint32_t index : c.indexes) block->AddIndex(index);
  EXPECT_EQ(block->Validate(), c.status);
}

// As an index this is compared like any other value, so having it twice counts as a duplicate.
constexpr uint32_t kAll = 0xFFFFFFFF;

// Duplicates are placed apart, as in 2, 5, 2 or at both ends of nine indexes, so comparing
// neighbours in the given order would miss them. Which strings are required depends on the XMP id:
// 5503 needs a name, 5507 needs a qualifier but no name, and 5506 needs neither.
const ValidateCase kValidateCases[] = {
    {"ifd_no_index", CMX_BLOCK_IFD, 140, nullptr, nullptr, {}, 0},
    {"ifd_one_index", CMX_BLOCK_IFD, 0, nullptr, nullptr, {1}, 0},
    {"ifd_duplicate", CMX_BLOCK_IFD, 0, nullptr, nullptr, {1, 1}, 2},
    {"ifd_unsorted_distinct", CMX_BLOCK_IFD, 0, nullptr, nullptr, {3, 1, 2}, 0},
    {"ifd_wildcard_twice", CMX_BLOCK_IFD, 0, nullptr, nullptr, {kAll, 5, kAll}, 2},
    // Nine indexes: more than are sorted on the stack.
    {"ifd_many_distinct", CMX_BLOCK_IFD, 0, nullptr, nullptr, {9, 8, 7, 6, 5, 4, 3, 2, 1}, 0},
    {"ifd_many_duplicate_ends", CMX_BLOCK_IFD, 0, nullptr, nullptr, {9, 8, 7, 6, 5, 4, 3, 2, 9}, 2},
    {"xmp_bag_duplicate", CMX_BLOCK_XMP, 5503, u"subject", nullptr, {2, 5, 2}, 2},
    {"xmp_bag_distinct", CMX_BLOCK_XMP, 5503, u"subject", nullptr, {2, 5}, 0},
    {"xmp_bag_no_name", CMX_BLOCK_XMP, 5503, nullptr, nullptr, {2, 5}, 1},
    // The name is checked before the indexes.
    {"xmp_prop_no_name_duplicate", CMX_BLOCK_XMP, 5501, nullptr, nullptr, {1, 1}, 1},
    {"xmp_alt_named", CMX_BLOCK_XMP, 5502, u"rights", u"x-default", {}, 0},
    {"xmp_item_no_index", CMX_BLOCK_XMP, 5506, nullptr, nullptr, {}, 4},
    {"xmp_item_index", CMX_BLOCK_XMP, 5506, nullptr, nullptr, {3}, 0},
    {"xmp_qualified_no_qualifier", CMX_BLOCK_XMP, 5507, u"x", nullptr, {}, 3},
    {"xmp_qualified", CMX_BLOCK_XMP, 5507, nullptr, u"x-default", {}, 0},
    {"xmp_fresh", CMX_BLOCK_XMP, 0, nullptr, nullptr, {}, 1},
    {"macro_anything", CMX_BLOCK_MACRO, 10, nullptr, nullptr, {1, 1}, 0},
    {"ilst_duplicate", CMX_BLOCK_METAILST, 384, nullptr, nullptr, {4, 4}, 2},
    {"ilst_no_index", CMX_BLOCK_METAILST, 384, nullptr, nullptr, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Statuses, BlockValidateTest, ::testing::ValuesIn(kValidateCases),
                         [](const auto& info) { return std::string(info.param.what); });

class ItemListPairsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use pairs_ without
  // checking it.
  void SetUp() override {
    ASSERT_NE(block_.get(), nullptr);
    pairs_ = block_->GetPrivateExtension(1);
    ASSERT_NE(pairs_, nullptr);
  }

  BlockHolder block_{CMX_BLOCK_METAILST};
  // Borrowed from block_ and never released here; it is usable only while block_ lives.
  MetaILstBlockInfo_i* pairs_ = nullptr;
};

TEST_F(ItemListPairsTest, ExtensionIsTheBlockItself) {
  // Both getters return the same pointer, so a pair added through one is visible through the
  // other.
  EXPECT_EQ(block_->GetExtension(1), pairs_);
  EXPECT_FALSE(pairs_->HasPairs());
  // Looking up a key before any pair exists gives null, not an error.
  EXPECT_EQ(pairs_->GetPairValue(u"mdta"), nullptr);
  ASSERT_HR(MX_S_OK, pairs_->AddPair(u"mdta", u"com.apple.quicktime.title"));
  EXPECT_TRUE(block_->GetExtension(1)->HasPairs());
}

TEST_F(ItemListPairsTest, DuplicateKeyKeepsTheFirstValue) {
  ASSERT_HR(MX_S_OK, pairs_->AddPair(u"mdta", u"first"));
  // Adding never overwrites: the second call fails and the lookup still returns the first value.
  EXPECT_HR(MX_E_FAIL, pairs_->AddPair(u"mdta", u"second"));
  EXPECT_EQ(Text(pairs_->GetPairValue(u"mdta")), u"first");
  EXPECT_EQ(pairs_->GetPairValue(u"absent"), nullptr);
  // A null key is treated as absent when reading, but refused with MX_E_POINTER when adding.
  EXPECT_EQ(pairs_->GetPairValue(nullptr), nullptr);
  EXPECT_HR(MX_E_POINTER, pairs_->AddPair(nullptr, u"v"));
  EXPECT_HR(MX_E_POINTER, pairs_->AddPair(u"k", nullptr));
}

TEST_F(ItemListPairsTest, KeysComeOutInCodeUnitOrderEmptyFirst) {
  // Added out of order on purpose. The result follows the first differing code unit: the empty
  // key, B (0x42), ab (0x61), b (0x62), then 0xE9, so case and language rules play no part.
  ASSERT_HR(MX_S_OK, pairs_->AddPair(u"b", u"2"));
  ASSERT_HR(MX_S_OK, pairs_->AddPair(u"", u"0"));
  ASSERT_HR(MX_S_OK, pairs_->AddPair(u"\u00e9", u"3"));  // above every ASCII unit
  ASSERT_HR(MX_S_OK, pairs_->AddPair(u"B", u"1"));
  ASSERT_HR(MX_S_OK, pairs_->AddPair(u"ab", u"4"));
  CmxPtr<CmxStringVector_i> keys;
  CmxPtr<CmxStringVector_i> values;
  ASSERT_HR(MX_S_OK, pairs_->CreateStringCollection(keys.Put()));
  ASSERT_HR(MX_S_OK, pairs_->CreateStringCollection(values.Put()));
  EXPECT_HR(MX_S_OK, pairs_->GetPairs(keys.get(), values.get()));
  EXPECT_EQ(Texts(keys.get()), std::vector<std::u16string>({u"", u"B", u"ab", u"b", u"\u00e9"}));
  // Values follow the order of their keys, so position i in both collections belongs to one pair.
  EXPECT_EQ(Texts(values.get()), std::vector<std::u16string>({u"0", u"1", u"4", u"2", u"3"}));
  // GetPairKeys appends to what the collection already holds.
  EXPECT_HR(MX_S_OK, pairs_->GetPairKeys(keys.get()));
  // Five keys from GetPairs plus the same five again.
  EXPECT_EQ(keys->GetCount(), 10u);
}

TEST_F(ItemListPairsTest, ReadingPairsThatWereNeverAddedFails) {
  CmxPtr<CmxStringVector_i> keys = Collection({});
  CmxPtr<CmxStringVector_i> values = Collection({});
  // A block without pairs answers with a failure rather than success and an empty collection, so
  // callers should expect it or ask HasPairs first.
  EXPECT_HR(MX_E_FAIL, pairs_->GetPairKeys(keys.get()));
  EXPECT_HR(MX_E_FAIL, pairs_->GetPairs(keys.get(), values.get()));
  EXPECT_HR(MX_E_POINTER, pairs_->GetPairKeys(nullptr));
  // The block has no pairs here either, so the null check must come before the check for pairs to
  // give this status.
  EXPECT_HR(MX_E_POINTER, pairs_->GetPairs(keys.get(), nullptr));
  EXPECT_HR(MX_E_POINTER, pairs_->CreateStringCollection(nullptr));
  EXPECT_TRUE(keys->IsEmpty());
}

TEST_F(ItemListPairsTest, AddPairsChecksTheCollectionsFirst) {
  CmxPtr<CmxStringVector_i> two = Collection({u"a", u"b"});
  CmxPtr<CmxStringVector_i> one = Collection({u"x"});
  CmxPtr<CmxStringVector_i> none = Collection({});
  EXPECT_HR(MX_E_INVALIDARG, pairs_->AddPairs(two.get(), one.get()));
  // Equal counts are not enough: two empty collections are refused as well.
  EXPECT_HR(MX_E_INVALIDARG, pairs_->AddPairs(none.get(), none.get()));
  EXPECT_HR(MX_E_POINTER, pairs_->AddPairs(nullptr, one.get()));
  // Nothing may be stored after a refusal, not even the pair a and x that the uneven lists could
  // have formed.
  EXPECT_FALSE(pairs_->HasPairs());
}

TEST_F(ItemListPairsTest, AddPairsStopsAtTheFirstExistingKeyKeepingEarlierPairs) {
  ASSERT_HR(MX_S_OK, pairs_->AddPair(u"c", u"old"));
  CmxPtr<CmxStringVector_i> keys = Collection({u"a", u"c", u"d"});
  CmxPtr<CmxStringVector_i> values = Collection({u"1", u"new", u"3"});
  // There is no rollback: a is added, c already exists and ends the call, and d is never tried. A
  // caller that sees the failure may be left with some of its pairs added.
  EXPECT_HR(MX_E_FAIL, pairs_->AddPairs(keys.get(), values.get()));
  EXPECT_EQ(Text(pairs_->GetPairValue(u"a")), u"1");
  EXPECT_EQ(Text(pairs_->GetPairValue(u"c")), u"old");
  EXPECT_EQ(pairs_->GetPairValue(u"d"), nullptr);
}

TEST_F(ItemListPairsTest, PairsRoundTripThroughCollections) {
  CmxPtr<CmxStringVector_i> keys = Collection({u"mdta", u"", u"lang"});
  CmxPtr<CmxStringVector_i> values = Collection({u"title", u"empty-key", u"en"});
  ASSERT_HR(MX_S_OK, pairs_->AddPairs(keys.get(), values.get()));
  BlockHolder copy(CMX_BLOCK_METAILST);
  CmxPtr<CmxStringVector_i> out_keys = Collection({});
  CmxPtr<CmxStringVector_i> out_values = Collection({});
  // The lists come out in key order, not as added: the empty key, lang, mdta, with empty-key, en,
  // title beside them.
  ASSERT_HR(MX_S_OK, pairs_->GetPairs(out_keys.get(), out_values.get()));
  // Pairs are matched by position, so the changed order does no harm as long as both lists are
  // passed on together.
  ASSERT_HR(MX_S_OK, copy->GetExtension(1)->AddPairs(out_keys.get(), out_values.get()));
  MetaILstBlockInfo_i* copied = copy->GetExtension(1);
  EXPECT_EQ(Text(copied->GetPairValue(u"mdta")), u"title");
  EXPECT_EQ(Text(copied->GetPairValue(u"")), u"empty-key");
  EXPECT_EQ(Text(copied->GetPairValue(u"lang")), u"en");
}

}  // namespace
