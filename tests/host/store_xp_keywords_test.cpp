// SPDX-License-Identifier: MIT
// XPKeywords' bytes and the keywords they hold: little-endian UTF-16 split
// at ";", blanks and empty items dropped, a byte order mark, a pair of
// surrogates and padding after the NUL read as Windows reads them; what is
// no such text is a fault, never read in part. A list written reads back
// as it was, as Windows writes it. The store never gives a file the tag,
// and a file whose changes go to a sidecar keeps none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/store/xp_keywords.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::DecodeXpKeywords;
using concord::store::EncodeXpKeywords;
using concord::store::XpKeywordsRead;
using Bytes = std::vector<uint8_t>;

// UTF-16 little-endian code units, then a NUL unless told otherwise.
Bytes Units(std::u16string text, bool nul = true) {
  if (nul) text.push_back(u'\0');
  Bytes bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

struct DecodeCase {
  const char* label;
  uint16_t type;
  Bytes bytes;
  std::vector<std::string> keywords;
  const char* fault;  // a part of it; nullptr for none
};

class XpDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(XpDecodeTest, ReadsKeywordsOrSaysWhatIsWrong) {
  const DecodeCase& c = GetParam();
  const XpKeywordsRead read = DecodeXpKeywords(c.type, c.bytes);
  EXPECT_TRUE(read.present);
  if (c.fault == nullptr) {
    EXPECT_EQ(read.fault, "");
    EXPECT_EQ(read.keywords, c.keywords);
  } else {
    EXPECT_NE(read.fault.find(c.fault), std::string::npos) << read.fault;
    EXPECT_TRUE(read.keywords.empty());
  }
}

Bytes Odd() {
  Bytes bytes = Units(u"Paris");
  bytes.pop_back();
  return bytes;
}

Bytes WithBom(uint8_t first, uint8_t second) {
  Bytes bytes = {first, second};
  const Bytes text = Units(u"Paris");
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

const DecodeCase kDecodeCases[] = {
    {"Plain", 1, Units(u"Paris;Ann"), {"Paris", "Ann"}, nullptr},
    {"BlanksAndEmptyItems", 1, Units(u" Paris ; ;\tAnn;;"), {"Paris", "Ann"}, nullptr},
    {"RepeatsKept", 1, Units(u"Ann;Ann"), {"Ann", "Ann"}, nullptr},
    {"NoNul", 1, Units(u"Paris", false), {"Paris"}, nullptr},
    {"PaddedWithNuls", 1, Units(std::u16string(u"Paris\0\0\0", 8)), {"Paris"}, nullptr},
    {"Undefined", 7, Units(u"Paris"), {"Paris"}, nullptr},
    {"Empty", 1, Units(u""), {}, nullptr},
    {"NoBytes", 1, {}, {}, nullptr},
    {"NotAscii",
     1,
     Units(u"\u00d6lfarbe;\u6771\u4eac"),
     {"\xc3\x96lfarbe", "\xe6\x9d\xb1\xe4\xba\xac"},
     nullptr},
    {"SurrogatePair", 1, Units(u"\U0001F600;Ann"), {"\xf0\x9f\x98\x80", "Ann"}, nullptr},
    {"LittleEndianMark", 1, WithBom(0xFF, 0xFE), {"Paris"}, nullptr},
    {"OddLength", 1, Odd(), {}, "odd number of bytes (11)"},
    {"LoneLead", 1, Units(u"Ann;\xd83d"), {}, "code unit 0xD83D at byte 8"},
    {"LoneTrail", 1, Units(u"\xde00"), {}, "code unit 0xDE00 at byte 0"},
    {"LeadThenNoTrail",
     1,
     Units(u"\xd83d"
           u"A"),
     {},
     "code unit 0xD83D at byte 0"},
    {"TextAfterTheNul", 1, Units(std::u16string(u"Ann\0Bob", 7)), {}, "after the NUL"},
    {"BigEndianMark", 1, WithBom(0xFE, 0xFF), {}, "big-endian"},
    {"Shorts", 3, Units(u"Paris"), {}, "TIFF type 3"},
    {"Ascii", 2, Units(u"Paris"), {}, "TIFF type 2"},
};

INSTANTIATE_TEST_SUITE_P(Texts, XpDecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(XpEncodeTest, WritesWhatWindowsWritesAndReadsBack) {
  const std::vector<std::vector<std::string>> lists = {
      {"Paris", "Ann"}, {}, {"\xc3\x96lfarbe", "\xf0\x9f\x98\x80"}, {"a b"}};
  for (const auto& keywords : lists) {
    Bytes bytes;
    ASSERT_TRUE(EncodeXpKeywords(keywords, &bytes));
    const XpKeywordsRead read = DecodeXpKeywords(1, bytes);
    EXPECT_EQ(read.fault, "");
    EXPECT_EQ(read.keywords, keywords);
  }
  Bytes bytes;
  ASSERT_TRUE(EncodeXpKeywords({"Paris", "Ann"}, &bytes));
  EXPECT_EQ(bytes, Units(u"Paris;Ann"));
  EXPECT_FALSE(EncodeXpKeywords({"a;b"}, &bytes));
  EXPECT_FALSE(EncodeXpKeywords({"\xff"}, &bytes));
}

TEST(XpStoreTest, TheTagIsNeverMadeAndARawOriginalsIsNotTheStores) {
  struct Row {
    std::string path;
    int32_t set;
  };
  ScratchDir scratch;
  const Row rows[] = {
      {scratch.Copy("host_full.jpg"), concord::store::STORE_E_NOTFOUND},
      {scratch.Copy("host_full.tif"), concord::store::STORE_E_NOTFOUND},
      {scratch.CopyFormat("full.png"), concord::store::STORE_E_NOTFOUND},
      {scratch.CopyFormat("full.nef"), concord::store::STORE_E_READONLY},
  };
  for (const Row& row : rows) {
    std::string reason;
    concord::store::ExivStorePtr store = concord::store::OpenExivStore(row.path, &reason);
    ASSERT_NE(store, nullptr) << reason;
    EXPECT_FALSE(store->GetXpKeywords().present) << row.path;
    EXPECT_EQ(store->SetXpKeywords({"Paris"}), row.set) << row.path;
    EXPECT_FALSE(store->IsModified()) << row.path;
  }
}

}  // namespace
}  // namespace store_test
