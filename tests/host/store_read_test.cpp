// SPDX-License-Identifier: MIT
// Reading through the store: every root kind and path shape it maps, on the
// JPEG and the TIFF fixture (the same metadata in both), with the block
// lists a parser builds; absent items, unmapped paths, Exists, the IIM block
// object and the digest item.
#include <gtest/gtest.h>

#include <functional>

#include "host/formats/md5_digest.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::kJpegFormatCode;
using concord::store::kTiffFormatCode;
using concord::store::STORE_E_BADPATH;
using concord::store::STORE_E_NOTFOUND;

// The path is a factory taking the format code, which is known only once a store is open, so one
// table serves the fixtures of both formats and hands out a fresh path per use.
struct ReadCase {
  const char* what;
  std::function<TestPath(uint16_t)> path;
  int32_t result;
  const char* value;  // Describe() of the value read; ignored on failure
};

// Expected values use the notation of Describe(): a type name, a colon, then the items. Rationals
// stay as stored, so 3000/100 is not reduced to 30/1. The two failures differ in meaning:
// STORE_E_NOTFOUND is a path the store understands but finds nothing at, STORE_E_BADPATH one it
// does not map. Bag indexes count from 1: of alpha, beta and gamma, {2} gives beta, {4} is past
// the end and 0xFFFFFFFF asks for the whole list. A single indexed item still comes back as a list
// of one.
const ReadCase kReads[] = {
    {"IFD0 ASCII tag", [](uint16_t f) { return TagPath(f, Dir::kIfd, 0x010E); }, 0,
     "text:Exif caption"},
    {"IFD0 Artist", [](uint16_t f) { return TagPath(f, Dir::kIfd, 0x013B); }, 0, "text:Ann;Bo"},
    {"IFD0 SHORT", [](uint16_t f) { return TagPath(f, Dir::kIfd, 0x0112); }, 0, "uint16:6"},
    {"IFD0 RATIONAL", [](uint16_t f) { return TagPath(f, Dir::kIfd, 0x011A); }, 0, "rational:72/1"},
    // Any tag number in the Exif directory, the copyright tag included.
    {"Exif copyright", [](uint16_t f) { return TagPath(f, Dir::kExif, 0x8298); }, 0,
     "text:Exif rights"},
    {"Exif date", [](uint16_t f) { return TagPath(f, Dir::kExif, 0x9003); }, 0,
     "text:2010:01:31 09:15:30"},
    {"Exif UNDEFINED", [](uint16_t f) { return TagPath(f, Dir::kExif, 0x9000); }, 0,
     "undefined:30323330"},
    {"GPS RATIONAL array", [](uint16_t f) { return TagPath(f, Dir::kGps, 0x0002); }, 0,
     "rational[]:45/1,45/1,3000/100"},
    {"GPS ASCII", [](uint16_t f) { return TagPath(f, Dir::kGps, 0x0001); }, 0, "text:N"},
    {"GPS BYTE", [](uint16_t f) { return TagPath(f, Dir::kGps, 0x0005); }, 0, "uint8:0"},
    {"IIM text", [](uint16_t f) { return IptcPath(f, 116); }, 0, "text:IPTC rights"},
    {"IIM repeated", [](uint16_t f) { return IptcPath(f, 25); }, 0, "texts:alpha|beta"},
    {"IIM date", [](uint16_t f) { return IptcPath(f, 55); }, 0, "text:20100131"},
    // Stored without a zone, read in the IIM form as UTC.
    {"IIM time", [](uint16_t f) { return IptcPath(f, 60); }, 0, "text:101530+0000"},
    {"IIM record version", [](uint16_t f) { return IptcPath(f, 0); }, 0, "uint16:4"},
    {"IIM UTF-8", [](uint16_t f) { return IptcPath(f, 95); }, 0, "text:Rh\xc3\xb4ne"},
    {"XMP simple", [](uint16_t f) { return XmpPath(f, kXmpSimple, u"photoshop:City"); }, 0,
     "text:Lyon"},
    {"XMP prefix exiv2 names otherwise",
     [](uint16_t f) { return XmpPath(f, kXmpSimple, u"Iptc4xmpCore:Location"); }, 0,
     "text:Vieux Lyon"},
    {"XMP rating", [](uint16_t f) { return XmpPath(f, kXmpSimple, u"xmp:Rating"); }, 0, "text:3"},
    {"XMP default item", [](uint16_t f) { return XmpPath(f, kXmpAlt, u"dc:rights", u"x-default"); },
     0, "text:XMP rights"},
    {"XMP other language", [](uint16_t f) { return XmpPath(f, kXmpAlt, u"dc:rights", u"fr-FR"); },
     0, "text:Droits XMP"},
    {"XMP language in other case",
     [](uint16_t f) { return XmpPath(f, kXmpAlt, u"dc:rights", u"FR-fr"); }, 0, "text:Droits XMP"},
    {"XMP alternative without language",
     [](uint16_t f) { return XmpPath(f, kXmpAlt, u"dc:rights"); }, 0, "text:XMP rights"},
    {"XMP alternative as simple", [](uint16_t f) { return XmpPath(f, kXmpSimple, u"dc:rights"); },
     0, "text:XMP rights"},
    {"XMP seq", [](uint16_t f) { return XmpPath(f, kXmpSeq, u"dc:creator"); }, 0, "texts:Ann|Bo"},
    {"XMP bag", [](uint16_t f) { return XmpPath(f, kXmpBag, u"dc:subject"); }, 0,
     "texts:alpha|beta|gamma"},
    {"XMP bag item", [](uint16_t f) { return XmpPath(f, kXmpBag, u"dc:subject", u"", {2}); }, 0,
     "texts:beta"},
    {"XMP bag items in index order",
     [](uint16_t f) {
       // The result follows the order of the request, not that of the file: {3, 1} gives gamma,
       // then alpha.
       return XmpPath(f, kXmpBag, u"dc:subject", u"", {3, 1});
     },
     0, "texts:gamma|alpha"},
    {"XMP every item",
     [](uint16_t f) { return XmpPath(f, kXmpBag, u"dc:subject", u"", {0xFFFFFFFFu}); }, 0,
     "texts:alpha|beta|gamma"},
    {"XMP array as simple", [](uint16_t f) { return XmpPath(f, kXmpSimple, u"dc:subject"); }, 0,
     "texts:alpha|beta|gamma"},
    // Absent items.
    {"copyright is not in IFD0", [](uint16_t f) { return TagPath(f, Dir::kIfd, 0x8298); },
     STORE_E_NOTFOUND, ""},
    {"absent dataset", [](uint16_t f) { return IptcPath(f, 105); }, STORE_E_NOTFOUND, ""},
    {"bag index past the end",
     [](uint16_t f) { return XmpPath(f, kXmpBag, u"dc:subject", u"", {4}); }, STORE_E_NOTFOUND, ""},
    {"absent language", [](uint16_t f) { return XmpPath(f, kXmpAlt, u"dc:rights", u"de"); },
     STORE_E_NOTFOUND, ""},
    {"absent property", [](uint16_t f) { return XmpPath(f, kXmpSimple, u"photoshop:Country"); },
     STORE_E_NOTFOUND, ""},
    // Paths the store does not map.
    {"unknown namespace prefix", [](uint16_t f) { return XmpPath(f, kXmpSimple, u"nope:thing"); },
     STORE_E_BADPATH, ""},
    {"XMP structure", [](uint16_t f) { return XmpPath(f, kXmpStruct, u"dc:rights"); },
     STORE_E_BADPATH, ""},
    {"index on a simple property",
     [](uint16_t f) { return XmpPath(f, kXmpSimple, u"photoshop:City", u"", {1}); },
     STORE_E_BADPATH, ""},
    {"index on a tag",
     [](uint16_t f) {
       // The same path without the index reads "Exif caption" in the first row, so the refusal
       // here comes from the index alone, which must not be quietly ignored.
       TestPath p = TagPath(f, Dir::kIfd, 0x010E);
       p.GetAt(p.GetCount() - 1)->AddIndex(1);
       return p;
     },
     STORE_E_BADPATH, ""},
    {"a directory has no value", [](uint16_t f) { return DirPath(f, Dir::kExif); }, STORE_E_BADPATH,
     ""},
    {"a maker note",
     [](uint16_t f) {
       // The leading blocks are those of the Exif directory, which the store does map. The root
       // kind is set after the last block, so that the finished path is the maker note's and is
       // refused as such.
       TestPath p = DirPath(f, Dir::kExif);
       p.Add(143, 0x927C);
       p.Add(0, 1);
       p.SetRoot(CMX_ROOT_MAKERNOTE);
       return p;
     },
     STORE_E_BADPATH, ""},
    {"another root kind",
     [](uint16_t f) {
       // Built by hand, with the store's own format code, so that the root kind is what the store
       // has to refuse.
       TestPath p;
       p.SetFormat(f);
       p.Add(160, 0xFFE0);
       p.SetRoot(CMX_ROOT_JFIF);
       return p;
     },
     STORE_E_BADPATH, ""},
    {"no blocks",
     [](uint16_t f) {
       // With no block there is no last item to take a tag or property from. The store has to
       // answer that the path is unmapped rather than look for one.
       TestPath p;
       p.SetFormat(f);
       return p;
     },
     STORE_E_BADPATH, ""},
};

// Adds no state of its own: the tests use store_ from the base, and the separate type gives them
// their own suite name and parameters.
class StoreRead : public OpenedFixtureTest {};

// The rows run in table order against one open store, so a read that disturbed the store would
// show up in a later row.
TEST_P(StoreRead, EveryPathShape) {
  for (const ReadCase& row : kReads) {
    // The checks below sit on the same few lines for the whole table; the trace is what tells
    // which row failed.
    SCOPED_TRACE(row.what);
    TestPath path = row.path(store_->GetFormatCode());
    // A new variant per row: the check after a failed read expects it empty, and a shared one
    // would still hold the value of an earlier row.
    auto value = concord::store::HostVariant::Create();
    const int32_t result = store_->GetValue(&path, value.get());
    EXPECT_EQ(result, row.result);
    if (row.result == 0) {
      EXPECT_EQ(Describe(value.get()), row.value);
    } else {
      EXPECT_TRUE(value->IsEmpty()) << "a failed read leaves the value alone";
    }
  }
}

// The same paths are asked of a file with the metadata and of one without. An absent item is not
// an error here: Exists returns 0 and answers false where GetValue would return STORE_E_NOTFOUND.
TEST_P(StoreRead, FormsExist) {
  const uint16_t f = store_->GetFormatCode();
  ScratchDir bare_dir;
  // The bare file has the format of the fixture, so paths built with f suit both stores. The store
  // is declared after its directory and is therefore destroyed before it.
  concord::store::ExivStorePtr bare =
      Open(bare_dir.Copy(f == kJpegFormatCode ? "host_bare.jpg" : "host_bare.tif"));
  ASSERT_TRUE(bare);
  struct {
    const char* what;
    std::function<TestPath()> path;
    // Whether the item is expected in the fixture with metadata, and in the bare file.
    bool in_full, in_bare;
  } rows[] = {
      // A TIFF file always has its first directory: it is the image.
      {"/$(IFD)", [&] { return DirPath(f, Dir::kIfd); }, true, f == kTiffFormatCode},
      {"/$(EXIF)", [&] { return DirPath(f, Dir::kExif); }, true, false},
      {"/$(GPS)", [&] { return DirPath(f, Dir::kGps); }, true, false},
      {"/$(IPTC)", [&] { return IptcRoot(f); }, true, false},
      {"/$(XMP)", [&] { return XmpRoot(f); }, true, false},
      {"/$(IIM-HASH)", [&] { return DigestPath(f); }, true, false},
      {"a tag", [&] { return TagPath(f, Dir::kExif, 0x9003); }, true, false},
      {"a dataset", [&] { return IptcPath(f, 90); }, true, false},
      {"an absent dataset", [&] { return IptcPath(f, 105); }, false, false},
      {"a language item", [&] { return XmpPath(f, kXmpAlt, u"dc:rights", u"fr-FR"); }, true, false},
      {"an absent bag item", [&] { return XmpPath(f, kXmpBag, u"dc:subject", u"", {7}); }, false,
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TestPath path = row.path();
    // Starts as the opposite of the expected answer. A call that returned 0 without writing the
    // answer would otherwise pass by luck.
    bool exists = !row.in_full;
    EXPECT_EQ(store_->Exists(&path, &exists), 0);
    EXPECT_EQ(exists, row.in_full);
    // Exists takes a pointer to a path it may change, so the second store gets a newly built one.
    TestPath again = row.path();
    exists = !row.in_bare;
    EXPECT_EQ(bare->Exists(&again, &exists), 0);
    EXPECT_EQ(exists, row.in_bare);
  }
  TestPath path = IptcRoot(f);
  // The path is a good one, so the missing place for the answer is what gets refused.
  EXPECT_EQ(store_->Exists(&path, nullptr), MX_E_POINTER);
  EXPECT_EQ(store_->Exists(nullptr, nullptr), MX_E_POINTER);
}

// The IIM item is an object answering CmxIimBlock_i whose bytes are the ones
// stored in the file, and the digest item is the 16 bytes of resource 1061.
TEST_P(StoreRead, IimBlockAndDigestItem) {
  // Goes from the root path to an object, from the object to the block interface, and from there
  // to the serialised bytes, whose MD5 must equal the digest the store reads separately.
  const uint16_t f = store_->GetFormatCode();
  TestPath iptc = IptcRoot(f);
  auto value = concord::store::HostVariant::Create();
  ASSERT_EQ(store_->GetValue(&iptc, value.get()), 0);
  ASSERT_EQ(value->Type(), CMX_VT_OBJECT);
  CmxUnknown_i* object = nullptr;
  ASSERT_EQ(value->GetObject(&object), 0);
  CmxIimBlock_i* block = nullptr;
  ASSERT_EQ(object->QueryInterface(&IID_CmxIimBlock_i, reinterpret_cast<void**>(&block)), 0);
  // Drops the reference GetObject handed out. The block holds the one QueryInterface added, which
  // lasts until its own Release after the bytes are taken.
  object->Release();
  // Starts as a pointer that is not null, so the null check after the call proves that a refused
  // QueryInterface cleared it.
  void* other = &other;
  EXPECT_EQ(block->QueryInterface(&IID_CmxVariant_i, &other), MX_E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  // The nines show whether each flag is written: with one left alone the sum would be 9, not 0.
  uint8_t flags[3] = {9, 9, 9};
  EXPECT_EQ(block->GetChangeFlags(&flags[0], &flags[1], &flags[2]), 0);
  EXPECT_EQ(flags[0] + flags[1] + flags[2], 0) << "nothing changed yet";
  EXPECT_EQ(block->HostOperation3(), 0);
  EXPECT_EQ(block->HostOperation16(), 0);

  // The stream already holds two bytes and stands behind them, so the block has to write from the
  // current position and return to 2, not to 0.
  TestStream stream;
  stream.bytes = {0xAA, 0xBB};
  stream.position = 2;
  ASSERT_EQ(block->Serialize(&stream), 0);
  EXPECT_EQ(stream.position, 2u) << "the position is back at the start of the data written";
  // Skips the two bytes put in beforehand; left in, they would change the MD5.
  const std::vector<uint8_t> serialised(stream.bytes.begin() + 2, stream.bytes.end());
  block->Release();

  // The bytes the file stores: the IIM resource of the JPEG, the IIM tag
  // (padded to four bytes) of the TIFF; the fixtures' digests are their MD5.
  TestPath digest_path = DigestPath(f);
  auto digest = concord::store::HostVariant::Create();
  ASSERT_EQ(store_->GetValue(&digest_path, digest.get()), 0);
  // The digest reads as an array of opaque bytes, not as text or a number.
  EXPECT_EQ(digest->Type(), CMX_VT_UNDEFINED | CMX_VT_ARRAY);
  const concord::formats::Md5Digest md5 = concord::formats::Md5Of(serialised);
  EXPECT_EQ(digest->AsBytes(), std::vector<uint8_t>(md5.begin(), md5.end()));
  // The padding belongs to what is hashed: a block of 61 bytes would be stored as 64, and the
  // digest covers the 64.
  if (f == kTiffFormatCode) {
    EXPECT_EQ(serialised.size() % 4, 0u);
  }
  EXPECT_EQ(store_->GetDigestState(), concord::store::DigestState::kMatches);
  // An outside check on the same file: ExifTool computes the digest itself, and its hexadecimal
  // text must match the stored bytes. It is left out where the tool is absent.
  if (HaveExifTool()) {
    EXPECT_EQ(ExifToolTag(store_->Path(), "File:CurrentIPTCDigest"), Hex(digest->AsBytes()));
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StoreRead, ::testing::ValuesIn(kFullFixtures),
                         FixtureFormatName);

// These tests name their own files, so they stand outside the parameterised suite.
TEST(StoreOpen, DigestStates) {
  ScratchDir dir;
  struct {
    const char* file;
    concord::store::DigestState state;
  } rows[] = {
      {"host_full.jpg", concord::store::DigestState::kMatches},
      {"host_full.tif", concord::store::DigestState::kMatches},
      {"host_stale.jpg", concord::store::DigestState::kDiffers},
      {"host_bare.jpg", concord::store::DigestState::kNone},
      {"host_latin1.jpg", concord::store::DigestState::kNone},
      // A zero digest and no IIM block: a reader compares 16 zero bytes.
      {"host_resources.tif", concord::store::DigestState::kMatches},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    concord::store::ExivStorePtr store = Open(dir.Copy(row.file));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetDigestState(), row.state);
    // Opening a file and asking for its digest state must not count as an edit. This matters for
    // the stale file, whose differing digest is reported and left as it is.
    EXPECT_FALSE(store->IsModified());
    EXPECT_FALSE(store->IptcChanged());
  }
}

TEST(StoreOpen, NullArguments) {
  ScratchDir dir;
  concord::store::ExivStorePtr store = Open(dir.Copy("host_full.jpg"));
  ASSERT_TRUE(store);
  // City is present in this file, so in the calls below the null argument is what causes the
  // refusal.
  TestPath path = IptcPath(kJpegFormatCode, 90);
  auto value = concord::store::HostVariant::Create();
  EXPECT_EQ(store->GetValue(nullptr, value.get()), MX_E_POINTER);
  EXPECT_EQ(store->GetValue(&path, nullptr), MX_E_POINTER);
  EXPECT_EQ(store->SetValue(&path, nullptr), MX_E_POINTER);
  EXPECT_EQ(store->RemoveValue(nullptr), MX_E_POINTER);
  void* out = nullptr;
  EXPECT_EQ(store->QueryInterface(&IID_CmxUnknown_i, &out), 0);
  // Asking for the base interface must give the address of the store interface itself, since
  // callers compare such pointers to tell whether two are one object.
  EXPECT_EQ(out, static_cast<CmxMetadataStore_i*>(store.get()));
  // Gives back the reference the successful QueryInterface added; the smart pointer keeps its own.
  // The refused call that follows adds none, so it needs no Release.
  store->Release();
  EXPECT_EQ(store->QueryInterface(&IID_CmxVariant_i, &out), MX_E_NOINTERFACE);
  EXPECT_EQ(store->PrepareRatingWrite(), 0);
}

}  // namespace
}  // namespace store_test
