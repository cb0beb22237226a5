// SPDX-License-Identifier: MIT
// Writing and removing through the store, then saving: each item is checked
// in the saved file three ways, through the store reopened, with exiv2
// directly and with ExifTool as an independent reader. Every table runs on
// the JPEG and on the TIFF fixture.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <functional>

#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::HostVariantPtr;

// The value exiv2 itself reads for a key ("Exif.", "Iptc." or "Xmp."),
// repeated datasets joined with "|"; "" when there is none.
std::string Exiv2Value(const std::string& file, const std::string& key) {
  // The image is opened anew from disk on each call, so what comes back is what was saved. exiv2
  // throws when it cannot open a file, which gtest reports as a failure of the running test.
  auto image = Exiv2::ImageFactory::open(file);
  // Opening does not parse the metadata; without this call the three containers below would be
  // empty and every key would look absent.
  image->readMetadata();
  std::string joined;
  // The separator goes in once something has been joined: k1, k2, k3 give "k1|k2|k3". An empty
  // first value leaves no trace, so it reads the same as a missing one.
  auto add = [&](const std::string& value) { joined += (joined.empty() ? "" : "|") + value; };
  // rfind with position 0 is a starts-with test; the prefix picks the container to search, and a
  // key with neither prefix is looked up as XMP.
  if (key.rfind("Exif.", 0) == 0) {
    for (const auto& d : image->exifData())
      if (d.key() == key) add(d.toString());
  } else if (key.rfind("Iptc.", 0) == 0) {
    for (const auto& d : image->iptcData())
      if (d.key() == key) add(d.toString());
  } else {
    // exiv2 holds a plain XMP array as one datum whose text joins the items with a comma, so a bag
    // of x and y comes back as "x, y", not "x|y".
    for (const auto& d : image->xmpData())
      if (d.key() == key) add(d.toString());
  }
  return joined;
}

// Joins ExifTool's values in the form the exiftool_value column uses; an empty list gives "", the
// column's mark for an absent tag.
std::string Joined(const std::vector<std::string>& values) {
  std::string joined;
  for (const std::string& v : values) joined += (joined.empty() ? "" : "|") + v;
  return joined;
}

HostVariantPtr Rational(uint32_t numerator, uint32_t denominator) {
  auto v = concord::store::HostVariant::Create();
  // The numerator sits in the low 32 bits and the denominator in the high 32: 1/250 becomes 250 *
  // 2^32 + 1 = 1073741824001. The cast must come before the shift, since shifting a 32-bit value
  // by 32 is undefined.
  v->SetRational(numerator | (static_cast<uint64_t>(denominator) << 32));
  return v;
}

// One edit and what each of the three readers must show for it after the save. The same path is
// used for the edit and for the read-back, while the exiv2 and ExifTool columns name the place
// where the item really lands, which can differ from the path.
struct WriteCase {
  const char* what;
  // A function rather than a finished path, because the format code is known only once the store
  // is open.
  std::function<TestPath(uint16_t)> path;
  std::function<HostVariantPtr()> value;  // none: remove the item
  const char* read_back;                  // Describe() after reopening; "" when absent
  const char* exiv2_key;
  const char* exiv2_value;  // "" when absent
  const char* exiftool_tag;
  const char* exiftool_value;  // items joined with "|"; "" when absent
};

// All rows go into one store and one save and are checked afterwards, so no two rows may change
// the same item. The expected texts also rest on the fixture's contents: "Ann, Cy" needs Ann as
// its first creator.
const WriteCase kSets[] = {
    {"IFD0 text", [](uint16_t f) { return TagPath(f, Dir::kIfd, 0x010E); },
     [] { return Text(u"New caption"); }, "text:New caption", "Exif.Image.ImageDescription",
     "New caption", "IFD0:ImageDescription", "New caption"},
    // The Exif copyright is the first directory's, where readers look.
    {"Exif copyright, UTF-8", [](uint16_t f) { return TagPath(f, Dir::kExif, 0x8298); },
     [] { return Text(u"\u00a9 Photographer"); }, "text:\xc2\xa9 Photographer",
     "Exif.Image.Copyright", "\xc2\xa9 Photographer", "IFD0:Copyright", "\xc2\xa9 Photographer"},
    {"GPS text", [](uint16_t f) { return TagPath(f, Dir::kGps, 0x001D); },
     [] { return Text(u"2010:01:31"); }, "text:2010:01:31", "Exif.GPSInfo.GPSDateStamp",
     "2010:01:31", "GPS:GPSDateStamp", "2010:01:31"},
    // A text written to a SHORT tag is read as its number.
    {"number as text", [](uint16_t f) { return TagPath(f, Dir::kIfd, 0x0112); },
     [] { return Text(u"3"); }, "uint16:3", "Exif.Image.Orientation", "3", "IFD0:Orientation",
     "Rotate 180"},
    {"RATIONAL", [](uint16_t f) { return TagPath(f, Dir::kExif, 0x829A); },
     [] { return Rational(1, 250); }, "rational:1/250", "Exif.Photo.ExposureTime", "1/250",
     "ExifIFD:ExposureTime", "1/250"},
    {"IIM text", [](uint16_t f) { return IptcPath(f, 90); }, [] { return Text(u"Paris"); },
     "text:Paris", "Iptc.Application2.City", "Paris", "IPTC:City", "Paris"},
    {"IIM repeated", [](uint16_t f) { return IptcPath(f, 25); },
     [] {
       // A list written to a repeatable dataset becomes one dataset per item; Exiv2Value meets the
       // key three times and joins the values itself.
       return Texts({u"k1", u"k2", u"k3"});
     },
     "texts:k1|k2|k3", "Iptc.Application2.Keywords", "k1|k2|k3", "IPTC:Keywords", "k1|k2|k3"},
    // ISO forms are stored in the IIM forms.
    {"IIM date", [](uint16_t f) { return IptcPath(f, 55); }, [] { return Text(u"2012-03-04"); },
     "text:20120304", "Iptc.Application2.DateCreated", "2012-03-04", "IPTC:DateCreated",
     "2012:03:04"},
    {"IIM time", [](uint16_t f) { return IptcPath(f, 60); }, [] { return Text(u"10:15:30+01:00"); },
     "text:101530+0100", "Iptc.Application2.TimeCreated", "10:15:30+01:00", "IPTC:TimeCreated",
     "10:15:30+01:00"},
    {"IIM new dataset", [](uint16_t f) { return IptcPath(f, 105); },
     [] { return Text(u"Headline"); }, "text:Headline", "Iptc.Application2.Headline", "Headline",
     "IPTC:Headline", "Headline"},
    {"XMP simple", [](uint16_t f) { return XmpPath(f, kXmpSimple, u"photoshop:City"); },
     [] { return Text(u"Paris"); }, "text:Paris", "Xmp.photoshop.City", "Paris",
     "XMP-photoshop:City", "Paris"},
    {"XMP prefix exiv2 names otherwise",
     [](uint16_t f) { return XmpPath(f, kXmpSimple, u"Iptc4xmpCore:Location"); },
     [] { return Text(u"Old Town"); }, "text:Old Town", "Xmp.iptc.Location", "Old Town",
     "XMP-iptcCore:Location", "Old Town"},
    {"XMP new property", [](uint16_t f) { return XmpPath(f, kXmpSimple, u"photoshop:Country"); },
     [] { return Text(u"France"); }, "text:France", "Xmp.photoshop.Country", "France",
     "XMP-photoshop:Country", "France"},
    // The default item changes; the other languages stay.
    {"XMP default item", [](uint16_t f) { return XmpPath(f, kXmpAlt, u"dc:rights", u"x-default"); },
     [] { return Text(u"New rights"); }, "text:New rights", "Xmp.dc.rights",
     "lang=\"x-default\" New rights, lang=\"fr-FR\" Droits XMP", "XMP-dc:Rights", "New rights"},
    {"XMP new language item",
     [](uint16_t f) { return XmpPath(f, kXmpAlt, u"dc:description", u"de-DE"); },
     [] { return Text(u"Beschreibung"); }, "text:Beschreibung", "Xmp.dc.description",
     "lang=\"x-default\" XMP caption, lang=\"de-DE\" Beschreibung", "XMP-dc:Description-de-DE",
     "Beschreibung"},
    {"XMP bag", [](uint16_t f) { return XmpPath(f, kXmpBag, u"dc:subject"); },
     [] {
       // Without an index the path names the whole array, so the fixture's three subjects give way
       // to these two.
       return Texts({u"x", u"y"});
     },
     "texts:x|y", "Xmp.dc.subject", "x, y", "XMP-dc:Subject", "x|y"},
    {"XMP seq item", [](uint16_t f) { return XmpPath(f, kXmpSeq, u"dc:creator", u"", {2}); },
     [] { return Text(u"Cy"); }, "texts:Cy", "Xmp.dc.creator", "Ann, Cy", "XMP-dc:Creator",
     "Ann|Cy"},
    {"XMP rating", [](uint16_t f) { return XmpPath(f, kXmpSimple, u"xmp:Rating"); },
     [] { return Text(u"5"); }, "text:5", "Xmp.xmp.Rating", "5", "XMP-xmp:Rating", "5"},
};

// Item indexes count from 1. The fixture's bag holds alpha, beta and gamma, so index 4 is one past
// the end and appends. Removing creator 1 of Ann and Bo moves Bo up to position 1, which is why
// reading the same path back gives Bo instead of nothing.
const WriteCase kItemEdits[] = {
    {"XMP item appended", [](uint16_t f) { return XmpPath(f, kXmpBag, u"dc:subject", u"", {4}); },
     [] { return Text(u"delta"); }, "texts:delta", "Xmp.dc.subject", "alpha, beta, gamma, delta",
     "XMP-dc:Subject", "alpha|beta|gamma|delta"},
    {"XMP items removed", [](uint16_t f) { return XmpPath(f, kXmpSeq, u"dc:creator", u"", {1}); },
     nullptr, "texts:Bo", "Xmp.dc.creator", "Bo", "XMP-dc:Creator", "Bo"},
    {"XMP language item removed",
     [](uint16_t f) { return XmpPath(f, kXmpAlt, u"dc:rights", u"x-default"); }, nullptr, "",
     "Xmp.dc.rights", "lang=\"fr-FR\" Droits XMP", "XMP-dc:Rights-fr-FR", "Droits XMP"},
    {"IIM dataset removed", [](uint16_t f) { return IptcPath(f, 25); }, nullptr, "",
     "Iptc.Application2.Keywords", "", "IPTC:Keywords", ""},
    {"Exif tag removed", [](uint16_t f) { return TagPath(f, Dir::kExif, 0x8298); }, nullptr, "",
     "Exif.Photo.0x8298", "", "ExifIFD:Copyright", ""},
    {"GPS directory removed", [](uint16_t f) { return DirPath(f, Dir::kGps); }, nullptr, "",
     "Exif.GPSInfo.GPSLatitude", "", "GPS:GPSLatitude", ""},
};

// Here the path names a whole form. The store is asked whether that root still exists, while exiv2
// and ExifTool are asked for one property that stands for the rest.
const WriteCase kFormRemovals[] = {
    {"XMP removed", [](uint16_t f) { return XmpRoot(f); }, nullptr, "", "Xmp.photoshop.City", "",
     "XMP-photoshop:City", ""},
    {"IIM block removed", [](uint16_t f) { return IptcRoot(f); }, nullptr, "",
     "Iptc.Application2.City", "", "IPTC:City", ""},
    {"Exif directory removed", [](uint16_t f) { return DirPath(f, Dir::kExif); }, nullptr, "",
     "Exif.Photo.DateTimeOriginal", "", "ExifIFD:DateTimeOriginal", ""},
};

// The parameter is a fixture's file name. Tests edit copies of it, so the fixtures stay as they
// are and the tests can run in any order.
class StoreWrite : public ::testing::TestWithParam<const char*> {
 protected:
  // Applies the rows to a fresh copy of the fixture, saves, and checks each
  // row's item in the saved file.
  template <size_t N>
  void Apply(const WriteCase (&rows)[N]) {
    const std::string file = dir_.Copy(GetParam());
    {
      // The store lives in an inner scope so that it is gone before the file is opened again; the
      // checks below then see what reached the disk, not what this store still holds.
      concord::store::ExivStorePtr store = Open(file);
      ASSERT_TRUE(store);
      for (const WriteCase& row : rows) {
        SCOPED_TRACE(row.what);
        TestPath path = row.path(store->GetFormatCode());
        // A row with nullptr for its value has an empty std::function, which tests as false and
        // selects removal.
        if (row.value) {
          // The variant is a temporary that lives to the end of this statement, which covers the
          // whole SetValue call.
          EXPECT_EQ(store->SetValue(&path, row.value().get()), 0);
        } else {
          EXPECT_EQ(store->RemoveValue(&path), 0);
        }
      }
      // The flag is checked on both sides of the save: the edits must raise it and a successful
      // Save must clear it.
      EXPECT_TRUE(store->IsModified());
      std::string reason;
      ASSERT_TRUE(store->Save(&reason)) << reason;
      EXPECT_FALSE(store->IsModified());
    }
    concord::store::ExivStorePtr reopened = Open(file);
    ASSERT_TRUE(reopened);
    // ExifTool runs once for the whole table, not once per row. The decltype operand is not
    // evaluated; it just gives the other branch an empty map of the same type.
    const auto tags = HaveExifTool() ? ExifToolTags(file) : decltype(ExifToolTags(file))();
    for (const WriteCase& row : rows) {
      SCOPED_TRACE(row.what);
      TestPath path = row.path(reopened->GetFormatCode());
      if (*row.read_back == 0) {
        // Starts as true so that an Exists that returns 0 without setting the answer fails the
        // next check. Absence is an answer here, not an error.
        bool exists = true;
        EXPECT_EQ(reopened->Exists(&path, &exists), 0);
        EXPECT_FALSE(exists);
      } else {
        auto value = concord::store::HostVariant::Create();
        EXPECT_EQ(reopened->GetValue(&path, value.get()), 0);
        // Describe puts the type before the value, so a tag stored as text "3" would not pass for
        // "uint16:3".
        EXPECT_EQ(Describe(value.get()), row.read_back);
      }
      EXPECT_EQ(Exiv2Value(file, row.exiv2_key), row.exiv2_value);
      if (HaveExifTool()) {
        const auto it = tags.find(row.exiftool_tag);
        // ExifTool runs without "-n" and gives its printed form, hence "Rotate 180" in the table
        // where exiv2 shows 3. A missing tag counts as "".
        EXPECT_EQ(it == tags.end() ? std::string() : Joined(it->second), row.exiftool_value);
      }
    }
  }

  // gtest builds a new fixture object for each test, so each test gets its own directory, removed
  // when the object is destroyed.
  ScratchDir dir_;
};

TEST_P(StoreWrite, SetsEveryShape) { Apply(kSets); }
// Starts from a fresh copy, not from the result of SetsEveryShape: the row that appends delta
// expects alpha, beta and gamma, not x and y.
TEST_P(StoreWrite, EditsAndRemovesItems) { Apply(kItemEdits); }
TEST_P(StoreWrite, RemovesWholeForms) { Apply(kFormRemovals); }

// Writes to a file with no metadata create each form.
TEST_P(StoreWrite, CreatesMissingForms) {
  const bool jpeg = std::string(GetParam()).find(".jpg") != std::string::npos;
  // The parameter serves here just to choose the format; the file itself is the bare one of that
  // format.
  const std::string file = dir_.Copy(jpeg ? "host_bare.jpg" : "host_bare.tif");
  {
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    const uint16_t f = store->GetFormatCode();
    TestPath exif = TagPath(f, Dir::kExif, 0x8298);
    TestPath iptc = IptcPath(f, 116);
    TestPath xmp = XmpPath(f, kXmpAlt, u"dc:rights", u"x-default");
    EXPECT_EQ(store->SetValue(&exif, Text(u"E").get()), 0);
    EXPECT_EQ(store->SetValue(&iptc, Text(u"I").get()), 0);
    EXPECT_EQ(store->SetValue(&xmp, Text(u"X").get()), 0);
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
  }
  // The contents are checked with ExifTool alone; without it the test shows no more than that the
  // writes and the save succeed.
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file);
  auto tag = [&](const std::string& name) {
    const auto it = tags.find(name);
    return it == tags.end() ? std::string() : Joined(it->second);
  };
  EXPECT_EQ(tag("IFD0:Copyright"), "E");
  EXPECT_EQ(tag("ExifIFD:Copyright"), "");
  EXPECT_EQ(tag("IPTC:CopyrightNotice"), "I");
  EXPECT_EQ(tag("IPTC:ApplicationRecordVersion"), "4") << "a new IIM block gets its version";
  EXPECT_EQ(tag("XMP-dc:Rights"), "X");
}

// Nothing is half done: a refused write leaves the store as it was.
TEST_P(StoreWrite, RefusedValuesChangeNothing) {
  concord::store::ExivStorePtr store = Open(dir_.Copy(GetParam()));
  ASSERT_TRUE(store);
  const uint16_t f = store->GetFormatCode();
  auto number = concord::store::HostVariant::Create();
  number->SetInt64(7);
  // 0xD800 opens a surrogate pair and the terminator follows it, so the text has no valid UTF-8
  // form.
  const char16_t lone_surrogate[] = {u'a', 0xD800, 0};
  // Each row owns its value and expects one exact code. The protected tags get "1", a plain
  // number, so that the refusal comes from the tag and not from the value. The bag holds three
  // items: index 4 would append, 5 would leave a gap.
  struct {
    const char* what;
    TestPath path;
    HostVariantPtr value;
    int32_t result;
  } rows[] = {
      {"not a date", IptcPath(f, 55), Text(u"31/01/2010"), concord::store::STORE_E_BADVALUE},
      {"not a time", IptcPath(f, 60), Text(u"25:00:00"), concord::store::STORE_E_BADVALUE},
      {"a list for a dataset that does not repeat", IptcPath(f, 90), Texts({u"a", u"b"}),
       concord::store::STORE_E_BADVALUE},
      {"an unpaired surrogate", IptcPath(f, 90), Text(lone_surrogate),
       concord::store::STORE_E_BADVALUE},
      {"not a number", TagPath(f, Dir::kIfd, 0x0112), Text(u"upright"),
       concord::store::STORE_E_BADVALUE},
      {"a 64-bit number for a tag", TagPath(f, Dir::kIfd, 0x0112), std::move(number),
       concord::store::STORE_E_BADVALUE},
      {"a list for a language item", XmpPath(f, kXmpAlt, u"dc:rights"), Texts({u"a", u"b"}),
       concord::store::STORE_E_BADVALUE},
      {"a digest of 15 bytes", DigestPath(f), Bytes(std::vector<uint8_t>(15), 0x1001),
       concord::store::STORE_E_BADVALUE},
      {"a text digest", DigestPath(f), Text(u"0123456789abcdef"), concord::store::STORE_E_BADVALUE},
      {"the image width", TagPath(f, Dir::kIfd, 0x0100), Text(u"1"),
       concord::store::STORE_E_PROTECTED},
      {"the strip offsets", TagPath(f, Dir::kIfd, 0x0111), Text(u"1"),
       concord::store::STORE_E_PROTECTED},
      {"the Exif pointer", TagPath(f, Dir::kIfd, 0x8769), Text(u"1"),
       concord::store::STORE_E_PROTECTED},
      {"the IIM tag", TagPath(f, Dir::kIfd, 0x83BB), Text(u"1"), concord::store::STORE_E_PROTECTED},
      {"a bag item two past the end", XmpPath(f, kXmpBag, u"dc:subject", u"", {5}), Text(u"z"),
       concord::store::STORE_E_NOTFOUND},
  };
  // The rows share one store without reopening it, so a trace left by any refusal shows in the
  // checks after the loop.
  for (auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(store->SetValue(&row.path, row.value.get()), row.result);
  }
  EXPECT_FALSE(store->IsModified());
  // Covers the refused IIM and digest writes: had one of them altered the block or the stored
  // digest, the two would no longer agree.
  EXPECT_EQ(store->GetDigestState(), concord::store::DigestState::kMatches);
  // Protection holds for removal as well as for writing.
  TestPath width = TagPath(f, Dir::kIfd, 0x0100);
  EXPECT_EQ(store->RemoveValue(&width), concord::store::STORE_E_PROTECTED);
  TestPath absent = IptcPath(f, 105);
  // Removing what is not there has a result of its own, neither a failure nor a change, and must
  // leave the modified flag down.
  EXPECT_EQ(store->RemoveValue(&absent), concord::store::STORE_S_NOTHING);
  EXPECT_FALSE(store->IsModified());
}

// A sub-second tag holds the digits of a fraction: a write of the fraction
// it holds in other digits leaves the file's own digits, any other fraction
// is written. The fixtures hold "25" for the creation date.
TEST_P(StoreWrite, SubSecondsKeepTheirDigitsForTheSameFraction) {
  concord::store::ExivStorePtr store = Open(dir_.Copy(GetParam()));
  ASSERT_TRUE(store);
  TestPath path = TagPath(store->GetFormatCode(), Dir::kExif, 0x9291);
  // The rows build on each other, as each write meets what the row before it left. Trailing zeros
  // do not change a fraction but leading ones do: 260 is .26 again and keeps "26", while 026 is
  // .026 and is written. 000 equals the 0 held by then and leaves it.
  const struct {
    const char16_t* written;
    // nullptr means that the tag must be gone after the write.
    const char* held;
  } rows[] = {
      {u"250", "text:25"},
      {u"2500", "text:25"},
      {u"26", "text:26"},
      {u"260", "text:26"},
      {u"026", "text:026"},
      {u"0", "text:0"},
      {u"000", "text:0"},
      // A text of blanks, or none, is no value to any reader.
      {u"", nullptr},
      {u"   ", nullptr},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(Utf8(rows[i].written));
    // Blank text is accepted with 0 as well; it takes the value away, and the last row does so
    // when there is none left.
    ASSERT_EQ(store->SetValue(&path, Text(rows[i].written).get()), 0);
    auto value = concord::store::HostVariant::Create();
    if (rows[i].held == nullptr) {
      EXPECT_EQ(store->GetValue(&path, value.get()), concord::store::STORE_E_NOTFOUND);
      continue;
    }
    ASSERT_EQ(store->GetValue(&path, value.get()), 0);
    EXPECT_EQ(Describe(value.get()), rows[i].held);
    // After 250 and 2500 the file's own 25 still stands, so nothing may count as modified. This is
    // the last row where that can be asked, since 26 makes a real change; a row added above it
    // would shift the index.
    if (i == 1) {
      EXPECT_FALSE(store->IsModified());
    }
  }
}

// Runs each test once per fixture. A fixture added to the list must hold the same values as these
// two, because the tables spell out what is left beside each edit.
INSTANTIATE_TEST_SUITE_P(Fixtures, StoreWrite, ::testing::ValuesIn(kFullFixtures),
                         FixtureFormatName);

}  // namespace
}  // namespace store_test
