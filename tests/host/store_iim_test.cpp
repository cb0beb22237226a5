// SPDX-License-Identifier: MIT
// The IIM block through the store: character sets and the 1:90 dataset, the
// record versions of a block it creates, the length limits of record 2, the
// block's change flags and bytes, and the digest kept in step with the
// store's own IPTC changes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>
#include <utility>

#include "file_test_support.h"
#include "host/formats/iim_data.h"
#include "host/formats/jpeg_segments.h"
#include "host/formats/md5_digest.h"
#include "host/formats/photoshop_irb.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::formats::IimData;
using concord::formats::IimDataset;
using concord::store::DigestState;
using concord::store::kJpegFormatCode;

struct IimState {
  bool present = false;
  std::vector<uint8_t> bytes;
  uint8_t flags[3] = {0, 0, 0};
};

IimState IimOf(concord::store::ExivStore& store) {
  IimState state;
  TestPath path = IptcRoot(store.GetFormatCode());
  auto value = concord::store::HostVariant::Create();
  if (store.GetValue(&path, value.get()) != 0) return state;
  CmxUnknown_i* object = nullptr;
  EXPECT_EQ(value->GetObject(&object), 0);
  CmxIimBlock_i* block = nullptr;
  EXPECT_EQ(object->QueryInterface(&IID_CmxIimBlock_i, reinterpret_cast<void**>(&block)), 0);
  object->Release();
  state.present = true;
  EXPECT_EQ(block->GetChangeFlags(&state.flags[0], &state.flags[1], &state.flags[2]), 0);
  TestStream stream;
  EXPECT_EQ(block->Serialize(&stream), 0);
  state.bytes = stream.bytes;
  block->Release();
  return state;
}

std::vector<uint8_t> DigestItem(concord::store::ExivStore& store) {
  TestPath path = DigestPath(store.GetFormatCode());
  auto value = concord::store::HostVariant::Create();
  if (store.GetValue(&path, value.get()) != 0) return {};
  return value->AsBytes();
}

std::vector<uint8_t> Md5(const std::vector<uint8_t>& bytes) {
  const concord::formats::Md5Digest digest = concord::formats::Md5Of(bytes);
  return {digest.begin(), digest.end()};
}

int32_t SetText(concord::store::ExivStore& store, uint32_t dataset, const std::u16string& text) {
  TestPath path = IptcPath(store.GetFormatCode(), dataset);
  return store.SetValue(&path, Text(text).get());
}

std::u16string GetText(concord::store::ExivStore& store, uint32_t dataset) {
  TestPath path = IptcPath(store.GetFormatCode(), dataset);
  auto value = concord::store::HostVariant::Create();
  EXPECT_EQ(store.GetValue(&path, value.get()), 0);
  return value->AsText();
}

// A JPEG with no metadata but the given IIM block in its APP13 segment.
std::vector<uint8_t> JpegWithIim(const std::vector<uint8_t>& iim) {
  return file_test::InsertBefore(
      ReadFile(FixturePath("host_bare.jpg")), 0,
      file_test::MakeSegment(0xED, file_test::PhotoshopPayload({{0x0404, iim}})));
}

std::vector<uint8_t> Dataset(uint8_t record, uint8_t number, const std::string& data) {
  std::vector<uint8_t> out = {0x1C, record, number, static_cast<uint8_t>(data.size() >> 8),
                              static_cast<uint8_t>(data.size() & 0xFF)};
  // Room made first: without it GCC 12 takes the insert for a write past the
  // five header bytes (-Warray-bounds).
  out.reserve(out.size() + data.size());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Undeclared Latin-1 text is read as Latin-1; storing text beyond ASCII
// switches the block to UTF-8, writing 1:90, and re-encodes what was there.
TEST(StoreIim, UndeclaredLatin1SwitchesToUtf8) {
  ScratchDir dir;
  const std::string file = dir.Copy("host_latin1.jpg");
  {
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(GetText(*store, 90), u"S\u00e8te");
    EXPECT_EQ(GetText(*store, 116), u"\u00a9 Andr\u00e9");
    const std::vector<uint8_t> declaration = Dataset(1, 90, "\x1b%G");
    // ASCII needs no declaration.
    ASSERT_EQ(SetText(*store, 92, u"Quai"), 0);
    const std::vector<uint8_t> ascii_only = IimOf(*store).bytes;
    EXPECT_TRUE(std::search(ascii_only.begin(), ascii_only.end(), declaration.begin(),
                            declaration.end()) == ascii_only.end());
    ASSERT_EQ(SetText(*store, 90, u"Z\u00fcrich"), 0);
    const std::vector<uint8_t> bytes = IimOf(*store).bytes;
    EXPECT_TRUE(std::search(bytes.begin(), bytes.end(), declaration.begin(), declaration.end()) !=
                bytes.end());
    EXPECT_EQ(GetText(*store, 116), u"\u00a9 Andr\u00e9") << "re-encoded, not garbled";
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
  }
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file);
  EXPECT_EQ(FirstValue(tags, "IPTC:CodedCharacterSet"), "UTF8");
  EXPECT_EQ(FirstValue(tags, "IPTC:City"), "Z\xc3\xbcrich");
  EXPECT_EQ(FirstValue(tags, "IPTC:CopyrightNotice"), "\xc2\xa9 Andr\xc3\xa9");
  EXPECT_EQ(FirstValue(tags, "IPTC:Sub-location"), "Quai");
  EXPECT_EQ(FirstValue(tags, "IPTC:EnvelopeRecordVersion"), "4");
}

// A block declared Latin-1 keeps Latin-1 while the text fits it.
TEST(StoreIim, DeclaredLatin1KeepsItsSetUntilTextDoesNotFit) {
  ScratchDir dir;
  const std::string file = dir.path() + "/declared.jpg";
  std::vector<uint8_t> iim = Dataset(1, 90, "\x1b.A");
  const std::vector<uint8_t> city = Dataset(2, 90, "S\xe8te");
  iim.insert(iim.end(), city.begin(), city.end());
  WriteFile(file, JpegWithIim(iim));
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(GetText(*store, 90), u"S\u00e8te");
  ASSERT_EQ(SetText(*store, 95, u"R\u00f4ne"), 0);
  std::vector<uint8_t> bytes = IimOf(*store).bytes;
  const std::vector<uint8_t> latin1 = Dataset(2, 95, "R\xf4ne");
  EXPECT_TRUE(std::search(bytes.begin(), bytes.end(), latin1.begin(), latin1.end()) != bytes.end());
  ASSERT_EQ(SetText(*store, 101, u"\u65e5\u672c"), 0);  // beyond Latin-1
  bytes = IimOf(*store).bytes;
  const std::vector<uint8_t> utf8_city = Dataset(2, 90, "S\xc3\xa8te");
  const std::vector<uint8_t> declaration = Dataset(1, 90, "\x1b%G");
  EXPECT_TRUE(std::search(bytes.begin(), bytes.end(), utf8_city.begin(), utf8_city.end()) !=
              bytes.end());
  EXPECT_TRUE(std::search(bytes.begin(), bytes.end(), declaration.begin(), declaration.end()) !=
              bytes.end());
  EXPECT_EQ(GetText(*store, 101), u"\u65e5\u672c");
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file);
  EXPECT_EQ(FirstValue(tags, "IPTC:City"), "S\xc3\xa8te");
  EXPECT_EQ(FirstValue(tags, "IPTC:Province-State"), "R\xc3\xb4ne");
  EXPECT_EQ(FirstValue(tags, "IPTC:Country-PrimaryLocationName"), "\xe6\x97\xa5\xe6\x9c\xac");
}

// A switch to UTF-8 re-encodes the text of record 2 only: the other records
// hold binary values (object data, profiles) that must keep their bytes,
// through the switch and a save.
TEST(StoreIim, SwitchToUtf8KeepsOtherRecordsBytes) {
  const std::vector<uint8_t> profile = Dataset(3, 120, std::string("\x00\x02\xe9\xc3\xa9", 5));
  const std::vector<uint8_t> object = Dataset(8, 10, std::string("\xff\xd8\xe9\x00\xfc", 5));
  struct Case {
    const char* name;
    std::string declaration;  // 1:90 data, empty for none
  } cases[] = {{"undeclared", ""}, {"declared Latin-1", "\x1b.A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string file = dir.path() + "/binary.jpg";
    std::vector<uint8_t> iim =
        c.declaration.empty() ? std::vector<uint8_t>() : Dataset(1, 90, c.declaration);
    for (const std::vector<uint8_t>& part :
         {Dataset(2, 90, "S\xe8te"), profile, Dataset(7, 10, "\x02"), object})
      iim.insert(iim.end(), part.begin(), part.end());
    WriteFile(file, JpegWithIim(iim));
    const auto holds = [](const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
      return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    };
    {
      concord::store::ExivStorePtr store = Open(file);
      ASSERT_TRUE(store);
      ASSERT_EQ(SetText(*store, 101, u"\u65e5\u672c"), 0);
      const std::vector<uint8_t> bytes = IimOf(*store).bytes;
      EXPECT_TRUE(holds(bytes, Dataset(1, 90, "\x1b%G")));
      EXPECT_TRUE(holds(bytes, Dataset(2, 90, "S\xc3\xa8te")));
      EXPECT_TRUE(holds(bytes, profile));
      EXPECT_TRUE(holds(bytes, object));
      std::string reason;
      ASSERT_TRUE(store->Save(&reason)) << reason;
    }
    concord::store::ExivStorePtr reopened = Open(file);
    ASSERT_TRUE(reopened);
    const std::vector<uint8_t> saved = IimOf(*reopened).bytes;
    EXPECT_TRUE(holds(saved, profile));
    EXPECT_TRUE(holds(saved, object));
    EXPECT_EQ(GetText(*reopened, 90), u"S\u00e8te");
  }
}

// A block in a set this store cannot write takes ASCII only.
TEST(StoreIim, OtherDeclaredSetTakesAsciiOnly) {
  ScratchDir dir;
  const std::string file = dir.path() + "/other.jpg";
  WriteFile(file, JpegWithIim(Dataset(1, 90, "\x1b$B")));
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(SetText(*store, 90, u"Kyoto"), 0);
  EXPECT_EQ(SetText(*store, 90, u"\u4eac\u90fd"), concord::store::STORE_E_BADVALUE);
  EXPECT_EQ(GetText(*store, 90), u"Kyoto");
}

// Lengths are cut at a character boundary: 32 bytes for city and by-line,
// 64 for a keyword, 128 for the copyright notice, 2000 for the caption.
TEST(StoreIim, LengthLimitsCutAtCharacterBoundaries) {
  ScratchDir dir;
  concord::store::ExivStorePtr store = Open(dir.Copy("host_full.jpg"));  // declared UTF-8
  ASSERT_TRUE(store);
  const std::u16string e_acute(20, u'\u00e9');
  // Ten emoji (surrogate pairs, four UTF-8 bytes each): eight fit.
  std::u16string emoji;
  for (int i = 0; i < 10; ++i) emoji += u"\U0001F600";
  struct {
    const char* what;
    uint32_t dataset;
    std::u16string text;
    std::u16string stored;
  } rows[] = {
      {"ASCII city", 90, std::u16string(40, u'a'), std::u16string(32, u'a')},
      {"two-byte characters end on the limit", 80, e_acute, std::u16string(16, u'\u00e9')},
      // 'a' and 15 of them make 31 bytes; the 16th would pass 32.
      {"a two-byte character across the limit", 80, u"a" + e_acute,
       u"a" + std::u16string(15, u'\u00e9')},
      {"four-byte characters", 92, emoji, emoji.substr(0, 16)},
      {"keyword", 25, std::u16string(70, u'k'), std::u16string(64, u'k')},
      {"copyright notice", 116, std::u16string(130, u'c'), std::u16string(128, u'c')},
      {"caption", 120, std::u16string(2100, u'p'), std::u16string(2000, u'p')},
      {"headline", 105, std::u16string(300, u'h'), std::u16string(256, u'h')},
      {"text within the limit", 101, u"France", u"France"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(SetText(*store, row.dataset, row.text), 0);
    EXPECT_EQ(GetText(*store, row.dataset), row.stored);
  }
}

// The first flag after an IPTC dataset was set or removed; the third after
// the block was removed; none for writes that change nothing.
TEST(StoreIim, ChangeFlags) {
  ScratchDir dir;
  concord::store::ExivStorePtr store = Open(dir.Copy("host_full.jpg"));
  ASSERT_TRUE(store);
  const std::vector<uint8_t> original = IimOf(*store).bytes;
  ASSERT_EQ(SetText(*store, 90, u"Lyon"), 0);  // the value it has
  IimState state = IimOf(*store);
  EXPECT_EQ(state.flags[0] + state.flags[1] + state.flags[2], 0);
  EXPECT_EQ(state.bytes, original);
  EXPECT_FALSE(store->IsModified());

  TestPath exif = TagPath(kJpegFormatCode, Dir::kIfd, 0x010E);
  ASSERT_EQ(store->SetValue(&exif, Text(u"other form").get()), 0);
  state = IimOf(*store);
  EXPECT_EQ(state.flags[0], 0) << "only IPTC changes count";
  EXPECT_FALSE(store->IptcChanged());

  TestPath city = IptcPath(kJpegFormatCode, 90);
  ASSERT_EQ(store->RemoveValue(&city), 0);
  state = IimOf(*store);
  EXPECT_EQ(state.flags[0], 1);
  EXPECT_EQ(state.flags[2], 0);
  EXPECT_TRUE(store->IptcChanged());
  // A changed block serialises the bytes that will be written: the zoneless
  // time of the fixture stays as it is.
  const std::vector<uint8_t> time = Dataset(2, 60, "101530");
  EXPECT_TRUE(std::search(state.bytes.begin(), state.bytes.end(), time.begin(), time.end()) !=
              state.bytes.end());

  TestPath root = IptcRoot(kJpegFormatCode);
  ASSERT_EQ(store->RemoveValue(&root), 0);
  state = IimOf(*store);
  EXPECT_TRUE(state.present) << "the removed block still reports its flags";
  EXPECT_EQ(state.flags[0], 0);
  EXPECT_EQ(state.flags[2], 1);
  EXPECT_TRUE(state.bytes.empty());
  bool exists = true;
  EXPECT_EQ(store->Exists(&root, &exists), 0);
  EXPECT_FALSE(exists);
  EXPECT_EQ(store->RemoveValue(&root), concord::store::STORE_S_NOTHING);

  ASSERT_EQ(SetText(*store, 90, u"Nice"), 0);  // a new block
  state = IimOf(*store);
  EXPECT_EQ(state.flags[0], 1);
  EXPECT_EQ(state.flags[2], 0);
}

// While the digest matches, every IPTC change through the store refreshes
// it; a digest that already differed is never refreshed by the store.
TEST(StoreIim, DigestKeptInStepOnlyWhileItMatches) {
  ScratchDir dir;
  struct {
    const char* file;
    DigestState before;
  } rows[] = {{"host_full.jpg", DigestState::kMatches},
              {"host_full.tif", DigestState::kMatches},
              {"host_stale.jpg", DigestState::kDiffers}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string file = dir.Copy(row.file);
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    const std::vector<uint8_t> digest_before = DigestItem(*store);
    ASSERT_EQ(SetText(*store, 90, u"Paris"), 0);
    EXPECT_EQ(store->GetDigestState(), row.before);
    const std::vector<uint8_t> serialised = IimOf(*store).bytes;
    if (row.before == DigestState::kMatches) {
      EXPECT_EQ(DigestItem(*store), Md5(serialised));
      EXPECT_NE(DigestItem(*store), digest_before);
    } else {
      EXPECT_EQ(DigestItem(*store), digest_before);
    }
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
    if (!HaveExifTool()) continue;
    const auto tags = ExifToolTags(file);
    EXPECT_EQ(FirstValue(tags, "File:CurrentIPTCDigest"), Hex(Md5(serialised)))
        << "the bytes serialised are the bytes a reader digests";
    EXPECT_EQ(
        FirstValue(tags, "Photoshop:IPTCDigest") == FirstValue(tags, "File:CurrentIPTCDigest"),
        row.before == DigestState::kMatches);
    EXPECT_EQ(FirstValue(tags, "IPTC:City"), "Paris");
  }
}

// Removing the block while the digest matches removes the digest too.
TEST(StoreIim, RemovingTheBlockRemovesAMatchingDigest) {
  ScratchDir dir;
  for (const char* fixture : {"host_full.jpg", "host_stale.jpg"}) {
    SCOPED_TRACE(fixture);
    concord::store::ExivStorePtr store = Open(dir.Copy(fixture));
    ASSERT_TRUE(store);
    const bool matched = store->GetDigestState() == DigestState::kMatches;
    TestPath root = IptcRoot(kJpegFormatCode);
    ASSERT_EQ(store->RemoveValue(&root), 0);
    EXPECT_EQ(DigestItem(*store).empty(), matched);
  }
}

// A save that leaves IPTC alone leaves its bytes alone too, though exiv2
// would re-encode them (a time stored without zone gains "+0000"): the
// stored digest still matches afterwards.
TEST(StoreIim, UnchangedBlockKeepsItsBytesThroughASave) {
  ScratchDir dir;
  for (const char* fixture : {"host_full.jpg", "host_full.tif"}) {
    SCOPED_TRACE(fixture);
    const std::string file = dir.Copy(fixture);
    std::vector<uint8_t> before;
    std::vector<uint8_t> digest;
    {
      concord::store::ExivStorePtr store = Open(file);
      ASSERT_TRUE(store);
      before = IimOf(*store).bytes;
      digest = DigestItem(*store);
      TestPath exif = TagPath(store->GetFormatCode(), Dir::kIfd, 0x010E);
      ASSERT_EQ(store->SetValue(&exif, Text(u"only Exif").get()), 0);
      std::string reason;
      ASSERT_TRUE(store->Save(&reason)) << reason;
      EXPECT_EQ(IimOf(*store).bytes, before) << "the store holds the saved file";
    }
    concord::store::ExivStorePtr reopened = Open(file);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(IimOf(*reopened).bytes, before);
    EXPECT_EQ(reopened->GetDigestState(), DigestState::kMatches);
    if (!HaveExifTool()) continue;
    const auto tags = ExifToolTags(file);
    EXPECT_EQ(FirstValue(tags, "File:CurrentIPTCDigest"), Hex(digest));
    EXPECT_EQ(FirstValue(tags, "Photoshop:IPTCDigest"), Hex(digest));
    EXPECT_EQ(FirstValue(tags, "XMP-photoshop:City"), "Lyon") << "the unchanged XMP packet is kept";
  }
}

// A resource block too large for one APP13 segment is split over several
// and read back whole, by the store and by ExifTool.
TEST(StoreIim, LargeBlockSpansSeveralSegments) {
  ScratchDir dir;
  const std::string file = dir.Copy("host_full.jpg");
  std::vector<std::u16string> keywords;
  for (int i = 0; i < 1200; ++i)
    keywords.push_back(u"keyword-" + Utf16(std::to_string(i)) + std::u16string(50, u'x'));
  std::vector<uint8_t> serialised;
  {
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    TestPath path = IptcPath(kJpegFormatCode, 25);
    ASSERT_EQ(store->SetValue(&path, Texts(keywords).get()), 0);
    serialised = IimOf(*store).bytes;
    ASSERT_GT(serialised.size(), 70000u);
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
  }
  const std::vector<uint8_t> bytes = ReadFile(file);
  size_t segments = 0;
  for (size_t i = 0; i + 18 <= bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xED &&
        std::memcmp(&bytes[i + 4], "Photoshop 3.0", 14) == 0)
      ++segments;
  }
  EXPECT_EQ(segments, 2u);
  concord::store::ExivStorePtr reopened = Open(file);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(IimOf(*reopened).bytes, serialised);
  EXPECT_EQ(reopened->GetDigestState(), DigestState::kMatches);
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file);
  ASSERT_EQ(tags.count("IPTC:Keywords"), 1u);
  EXPECT_EQ(tags.at("IPTC:Keywords").size(), keywords.size());
  EXPECT_EQ(FirstValue(tags, "File:CurrentIPTCDigest"), Hex(Md5(serialised)));
  EXPECT_EQ(FirstValue(tags, "Photoshop:IPTCDigest"), Hex(Md5(serialised)));
}

// The datasets of the block a store holds, as a reader of its bytes finds
// them.
std::vector<IimDataset> DatasetsOf(concord::store::ExivStore& store) {
  IimData block;
  std::string error;
  EXPECT_TRUE(IimData::Parse(IimOf(store).bytes, &block, &error)) << error;
  return block.Datasets();
}

std::vector<std::pair<uint8_t, std::vector<uint8_t>>> RecordOf(
    const std::vector<IimDataset>& datasets, uint8_t record) {
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> found;
  for (const IimDataset& d : datasets) {
    if (d.record == record) found.emplace_back(d.number, d.data);
  }
  return found;
}

const std::vector<uint8_t> kVersionFour = {0x00, 0x04};
const std::vector<uint8_t> kUtf8Escape = {0x1B, 0x25, 0x47};

struct IimWrite {
  uint8_t dataset;
  const char* tag;  // ExifTool's name, group IPTC
  std::vector<std::u16string> values;
};

struct CreatedBlockCase {
  const char* name;
  const char* fixture;
  bool remove_first;  // the file's own block is removed before the writes
  std::vector<IimWrite> writes;
  bool utf8;  // text beyond ASCII was stored
};

void PrintTo(const CreatedBlockCase& c, std::ostream* out) { *out << c.name; }

class StoreIimCreated : public ::testing::TestWithParam<CreatedBlockCase> {};

// A block the store creates carries both record versions, and the UTF-8
// declaration whenever it holds text beyond ASCII; nothing of a block
// removed before survives in it.
TEST_P(StoreIimCreated, CarriesTheRecordVersionsAndItsCharacterSet) {
  const CreatedBlockCase& c = GetParam();
  ScratchDir dir;
  const std::string file = dir.Copy(c.fixture);
  {
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    if (c.remove_first) {
      TestPath root = IptcRoot(store->GetFormatCode());
      ASSERT_EQ(store->RemoveValue(&root), 0);
    } else {
      ASSERT_FALSE(store->HasIptc());
    }
    for (const IimWrite& w : c.writes) {
      TestPath path = IptcPath(store->GetFormatCode(), w.dataset);
      const concord::store::HostVariantPtr value =
          w.values.size() == 1 ? Text(w.values.front()) : Texts(w.values);
      ASSERT_EQ(store->SetValue(&path, value.get()), 0);
    }
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
  }
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  const std::vector<IimDataset> datasets = DatasetsOf(*store);
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> envelope = {{0, kVersionFour}};
  if (c.utf8) envelope.emplace_back(90, kUtf8Escape);
  EXPECT_EQ(RecordOf(datasets, 1), envelope);
  std::set<uint8_t> numbers = {0};
  for (const IimWrite& w : c.writes) numbers.insert(w.dataset);
  std::set<uint8_t> stored;
  for (const auto& [number, data] : RecordOf(datasets, 2)) {
    stored.insert(number);
    if (number == 0) {
      EXPECT_EQ(data, kVersionFour);
    }
  }
  EXPECT_EQ(stored, numbers);
  ASSERT_FALSE(datasets.empty());
  EXPECT_EQ(datasets.front().record, 1) << "the envelope record comes first";

  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file, {"-validate", "-warning", "-IPTC:all"});
  EXPECT_EQ(FirstValue(tags, "ExifTool:Validate"), "OK");
  EXPECT_EQ(FirstValue(tags, "IPTC:EnvelopeRecordVersion"), "4");
  EXPECT_EQ(FirstValue(tags, "IPTC:ApplicationRecordVersion"), "4");
  EXPECT_EQ(FirstValue(tags, "IPTC:CodedCharacterSet"), c.utf8 ? "UTF8" : "");
  // ExifTool reads undeclared IIM text as Latin-1: the texts read back
  // only when the declaration is there.
  for (const IimWrite& w : c.writes) {
    std::vector<std::string> expected;
    for (const std::u16string& v : w.values) expected.push_back(Utf8(v));
    const auto it = tags.find(std::string("IPTC:") + w.tag);
    EXPECT_EQ(it == tags.end() ? std::vector<std::string>() : it->second, expected) << w.tag;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, StoreIimCreated,
    ::testing::Values(
        CreatedBlockCase{"jpeg_ascii", "host_bare.jpg", false, {{90, "City", {u"Paris"}}}, false},
        CreatedBlockCase{
            "jpeg_utf8", "host_bare.jpg", false, {{90, "City", {u"Z\u00fcrich"}}}, true},
        CreatedBlockCase{"jpeg_ascii_then_utf8",
                         "host_bare.jpg",
                         false,
                         {{92, "Sub-location", {u"Quai"}}, {90, "City", {u"Z\u00fcrich"}}},
                         true},
        CreatedBlockCase{"jpeg_list_utf8_second",
                         "host_bare.jpg",
                         false,
                         {{25, "Keywords", {u"harbour", u"caf\u00e9"}}},
                         true},
        CreatedBlockCase{"tiff_utf8",
                         "host_plain.tif",
                         false,
                         {{116, "CopyrightNotice", {u"\u00a9 Ann"}}},
                         true},
        CreatedBlockCase{"tiff_ascii", "host_plain.tif", false, {{90, "City", {u"Paris"}}}, false},
        CreatedBlockCase{
            "jpeg_after_removal", "host_latin1.jpg", true, {{90, "City", {u"Z\u00fcrich"}}}, true}),
    [](const ::testing::TestParamInfo<CreatedBlockCase>& info) { return info.param.name; });

// A block the file had keeps the datasets it had: a write adds no record
// version nor declaration it lacks (the envelope record is added only when
// a declaration needs it, and then with its version).
TEST(StoreIim, AFoundBlockKeepsItsDatasets) {
  struct Case {
    const char* fixture;
    uint8_t dataset;
    std::u16string text;
  } cases[] = {
      {"host_camera.jpg", 90, u"Z\u00fcrich"},  // declared UTF-8 without 1:00
      {"host_camera.tif", 90, u"Paris"},
      {"host_latin1.jpg", 92, u"Quai"},  // no envelope record at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ScratchDir dir;
    const std::string file = dir.Copy(c.fixture);
    std::vector<IimDataset> before;
    {
      concord::store::ExivStorePtr store = Open(file);
      ASSERT_TRUE(store);
      before = DatasetsOf(*store);
      ASSERT_EQ(SetText(*store, c.dataset, c.text), 0);
      std::string reason;
      ASSERT_TRUE(store->Save(&reason)) << reason;
    }
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(GetText(*store, c.dataset), c.text);
    const auto others = [&](const std::vector<IimDataset>& datasets) {
      std::vector<std::tuple<uint8_t, uint8_t, std::vector<uint8_t>>> kept;
      for (const IimDataset& d : datasets) {
        if (d.record != 2 || d.number != c.dataset) kept.emplace_back(d.record, d.number, d.data);
      }
      return kept;
    };
    EXPECT_EQ(others(DatasetsOf(*store)), others(before));
  }
}

// A TIFF whose only IIM-related tag is the resources tag gets its IIM tag
// created (exiv2 alone would not create it), and a zero digest that matched
// the absent block is kept in step.
TEST(StoreIim, TiffWithResourcesOnlyGetsAnIimTag) {
  ScratchDir dir;
  const std::string file = dir.Copy("host_resources.tif");
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->HasIptc());
  ASSERT_EQ(SetText(*store, 90, u"Paris"), 0);
  const std::vector<uint8_t> serialised = IimOf(*store).bytes;
  EXPECT_EQ(serialised.size() % 4, 0u) << "TIFF keeps the block in four-byte units";
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file);
  EXPECT_EQ(FirstValue(tags, "IPTC:City"), "Paris");
  EXPECT_EQ(FirstValue(tags, "File:CurrentIPTCDigest"), Hex(Md5(serialised)));
  EXPECT_EQ(FirstValue(tags, "Photoshop:IPTCDigest"), Hex(Md5(serialised)));
  EXPECT_EQ(FirstValue(tags, "Photoshop:XResolution"), "72") << "the other resource stays";
}

// The digest item takes 16 bytes as UInt8 or Undefined and reads back as
// Undefined; it can be removed, and written into a file without resources.
TEST(StoreIim, DigestItemWrittenAndRemoved) {
  ScratchDir dir;
  for (const char* fixture : {"host_bare.jpg", "host_bare.tif"}) {
    SCOPED_TRACE(fixture);
    const std::string file = dir.Copy(fixture);
    std::vector<uint8_t> digest(16);
    for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(0xA0 + i);
    {
      concord::store::ExivStorePtr store = Open(file);
      ASSERT_TRUE(store);
      TestPath path = DigestPath(store->GetFormatCode());
      ASSERT_EQ(store->SetValue(&path, Bytes(digest, CMX_VT_UINT8 | CMX_VT_ARRAY).get()), 0);
      EXPECT_EQ(DigestItem(*store), digest);
      EXPECT_EQ(store->GetDigestState(), DigestState::kDiffers);
      std::string reason;
      ASSERT_TRUE(store->Save(&reason)) << reason;
    }
    if (HaveExifTool()) {
      EXPECT_EQ(ExifToolTag(file, "Photoshop:IPTCDigest"), Hex(digest));
    }
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(DigestItem(*store), digest);
    TestPath path = DigestPath(store->GetFormatCode());
    ASSERT_EQ(store->RemoveValue(&path), 0);
    EXPECT_EQ(store->RemoveValue(&path), concord::store::STORE_S_NOTHING);
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
    if (HaveExifTool()) {
      EXPECT_EQ(ExifToolTag(file, "Photoshop:IPTCDigest"), "");
    }
  }
}

// An IIM resource without datasets is a block all the same, and its digest
// (the MD5 value of no bytes) matches it: a save for another form's sake
// keeps both, so the file does not read back as IPTC changed elsewhere.
TEST(StoreIim, EmptyBlockKeepsItsMatchingDigestThroughASave) {
  ScratchDir dir;
  const std::string file = dir.Copy("host_full.jpg");
  {
    const std::vector<uint8_t> bytes = ReadFile(file);
    concord::formats::JpegLayout layout;
    std::string error;
    ASSERT_TRUE(concord::formats::ParseJpegLayout(bytes, &layout, &error)) << error;
    std::vector<concord::formats::IrbResource> resources;
    ASSERT_TRUE(concord::formats::ParseIrb(concord::formats::PhotoshopResourceBlock(bytes, layout),
                                           &resources, &error))
        << error;
    concord::formats::SetResource(&resources, concord::formats::kIptcResourceId,
                                  std::vector<uint8_t>());
    concord::formats::SetResource(&resources, concord::formats::kDigestResourceId, Md5({}));
    std::vector<uint8_t> edited;
    ASSERT_TRUE(concord::formats::ReplacePhotoshopSegments(
        bytes, layout, concord::formats::EncodeIrb(resources), &edited));
    WriteFile(file, edited);
  }
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->HasIptc());
  ASSERT_EQ(store->GetDigestState(), DigestState::kMatches);
  TestPath rating = XmpPath(kJpegFormatCode, kXmpSimple, u"xmp:Rating");
  ASSERT_EQ(store->SetValue(&rating, Text(u"2").get()), 0);
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;

  concord::store::ExivStorePtr again = Open(file);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->HasIptc());
  EXPECT_EQ(again->GetDigestState(), DigestState::kMatches);
  EXPECT_TRUE(IimOf(*again).bytes.empty());
}

}  // namespace
}  // namespace store_test
