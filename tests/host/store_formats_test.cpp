// SPDX-License-Identifier: MIT
// The files written in place beside JPEG and TIFF: DNG, PNG and WebP. Each
// is read, written through the store, saved and read back by the store and
// by ExifTool, which must find it valid with the image data unchanged; the
// formats without IPTC refuse to grow it, and every property goes through
// the policy on them.
#include <gtest/gtest.h>

#include <cstring>

#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::STORE_E_NOPLACE;
using concord::store::STORE_E_NOTFOUND;
using concord::store::STORE_S_NOTHING;

// The bytes of a file that make the picture, found without the store's
// code: the chunks of a PNG or WebP file that are not metadata, the strips
// of both directories of a DNG (through ExifTool).
std::vector<std::string> ImageData(const std::string& file) {
  const std::vector<uint8_t> bytes = ReadFile(file);
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> parts;
  auto u32 = [&](size_t at, bool big) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t b = static_cast<uint8_t>(text[at + i]);
      v |= big ? b << (24 - 8 * i) : b << (8 * i);
    }
    return v;
  };
  if (text.compare(1, 3, "PNG") == 0) {
    for (size_t at = 8; at + 12 <= text.size();) {
      const uint32_t length = u32(at, true);
      const std::string type = text.substr(at + 4, 4);
      if (type != "eXIf" && type != "iTXt" && type != "zTXt" && type != "tEXt")
        parts.push_back(text.substr(at, length + 12));
      at += length + 12;
    }
  } else if (text.compare(0, 4, "RIFF") == 0) {
    for (size_t at = 12; at + 8 <= text.size();) {
      const uint32_t length = u32(at + 4, false);
      const std::string type = text.substr(at, 4);
      if (type != "EXIF" && type != "XMP " && type != "VP8X")
        parts.push_back(text.substr(at, length + 8));
      at += 8 + length + (length & 1);
    }
  } else {
    const auto tags = ExifToolTags(file, {"-n"});
    for (const char* dir : {"IFD0", "SubIFD"}) {
      const auto offsets = tags.find(std::string(dir) + ":StripOffsets");
      const auto counts = tags.find(std::string(dir) + ":StripByteCounts");
      if (offsets == tags.end() || counts == tags.end()) {
        ADD_FAILURE() << file << " has no strips in " << dir;
        continue;
      }
      parts.push_back(
          text.substr(std::stoul(offsets->second.front()), std::stoul(counts->second.front())));
    }
  }
  return parts;
}

// Every tag, with ExifTool's validation and its warnings.
const std::vector<std::string> kValidated = {"-all", "-validate", "-warning"};

struct InPlaceRow {
  const char* fixture;
  uint16_t format;
  const char16_t* exif_rights;  // as the fixture has them; empty for none
  const char16_t* xmp_rights;
};

// DNG first: the rows after it have no IPTC.
const InPlaceRow kInPlaceRows[] = {
    {"full.dng", concord::store::kTiffFormatCode, u"DNG rights", u"XMP rights"},
    {"full.png", concord::store::kPngFormatCode, u"PNG rights", u"XMP rights"},
    {"legacy.png", concord::store::kPngFormatCode, u"Legacy rights", u""},  // zTXt raw profile
    {"bare.png", concord::store::kPngFormatCode, u"", u""},
    {"full.webp", concord::store::kWebpFormatCode, u"WebP rights", u"XMP rights"},
    {"bare.webp", concord::store::kWebpFormatCode, u"", u""},  // no VP8X chunk yet
    {"animated.webp", concord::store::kWebpFormatCode, u"Anim rights", u"XMP rights"},
};

std::string RowName(const ::testing::TestParamInfo<InPlaceRow>& info) {
  std::string name;
  for (const char* c = info.param.fixture; *c != 0; ++c) name += std::isalnum(*c) ? *c : '_';
  return name;
}

class InPlaceFormat : public ::testing::TestWithParam<InPlaceRow> {
 protected:
  void SetUp() override {
    file_ = dir_.CopyFormat(GetParam().fixture);
    store_ = Open(file_);
    ASSERT_TRUE(store_);
  }
  uint16_t format() const { return GetParam().format; }
  ScratchDir dir_;
  std::string file_;
  concord::store::ExivStorePtr store_;
};

TEST_P(InPlaceFormat, ReadsExifAndXmp) {
  EXPECT_EQ(store_->GetFormatCode(), format());
  EXPECT_FALSE(store_->WritesSidecar());
  EXPECT_EQ(Read(*store_, TagPath(format(), Dir::kIfd, 0x8298)), GetParam().exif_rights);
  EXPECT_EQ(Read(*store_, XmpPath(format(), kXmpAlt, u"dc:rights")), GetParam().xmp_rights);
}

// Written in place, the file reads back in the store and in ExifTool,
// which finds it valid, with every part of the picture as it was.
TEST_P(InPlaceFormat, WritesInPlaceKeepingTheImage) {
  const std::vector<std::string> image = ImageData(file_);
  TestPath copyright = TagPath(format(), Dir::kIfd, 0x8298);
  TestPath rights = XmpPath(format(), kXmpAlt, u"dc:rights");
  TestPath city = XmpPath(format(), kXmpSimple, u"photoshop:City");
  ASSERT_EQ(store_->SetValue(&copyright, Text(u"New rights").get()), 0);
  ASSERT_EQ(store_->SetValue(&rights, Text(u"New XMP rights").get()), 0);
  ASSERT_EQ(store_->SetValue(&city, Text(u"Nice").get()), 0);
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;

  concord::store::ExivStorePtr reopened = Open(file_);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(Read(*reopened, TagPath(format(), Dir::kIfd, 0x8298)), u"New rights");
  EXPECT_EQ(Read(*reopened, XmpPath(format(), kXmpAlt, u"dc:rights")), u"New XMP rights");
  EXPECT_EQ(Read(*reopened, TagPath(format(), Dir::kIfd, 0x013B)),
            GetParam().exif_rights[0] != 0 ? u"Ann" : u"")
      << "the other tags stay";
  EXPECT_EQ(ImageData(file_), image);
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file_, kValidated);
  EXPECT_EQ(tags.count("ExifTool:Warning") ? tags.at("ExifTool:Warning").front() : "", "");
  EXPECT_EQ(tags.count("ExifTool:Validate") ? tags.at("ExifTool:Validate").front() : "", "OK");
  EXPECT_EQ(tags.count("IFD0:Copyright") ? tags.at("IFD0:Copyright").front() : "", "New rights");
  EXPECT_EQ(tags.count("XMP-dc:Rights") ? tags.at("XMP-dc:Rights").front() : "", "New XMP rights");
  EXPECT_EQ(tags.count("XMP-photoshop:City") ? tags.at("XMP-photoshop:City").front() : "", "Nice");
}

INSTANTIATE_TEST_SUITE_P(Files, InPlaceFormat, ::testing::ValuesIn(kInPlaceRows), RowName);

// PNG and WebP have no place for IPTC: the store reports the block and the
// digest absent and creates neither.
class NoIptcPlace : public InPlaceFormat {};

TEST_P(NoIptcPlace, HasNoPlaceForIptc) {
  TestPath root = IptcRoot(format());
  TestPath city = IptcPath(format(), 90);
  TestPath digest = DigestPath(format());
  bool exists = true;
  ASSERT_EQ(store_->Exists(&root, &exists), 0);
  EXPECT_FALSE(exists);
  auto value = concord::store::HostVariant::Create();
  EXPECT_EQ(store_->GetValue(&root, value.get()), STORE_E_NOTFOUND);
  EXPECT_EQ(store_->GetValue(&digest, value.get()), STORE_E_NOTFOUND);
  EXPECT_EQ(store_->SetValue(&city, Text(u"Nice").get()), STORE_E_NOPLACE);
  EXPECT_EQ(
      store_->SetValue(&digest, Bytes(std::vector<uint8_t>(16), CMX_VT_UINT8 | CMX_VT_ARRAY).get()),
      STORE_E_NOPLACE);
  EXPECT_EQ(store_->RemoveValue(&root), STORE_S_NOTHING);
  EXPECT_EQ(store_->RemoveValue(&digest), STORE_S_NOTHING);
  EXPECT_FALSE(store_->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Files, NoIptcPlace,
                         ::testing::ValuesIn(kInPlaceRows + 1, std::end(kInPlaceRows)), RowName);

// A PNG's or WebP's Exif chunk is not a JPEG segment: an Exif block past
// 64 KiB is written whole, and no tag is dropped to make it fit.
class ExifBlockLimit : public InPlaceFormat {};

TEST_P(ExifBlockLimit, ALargeExifBlockIsWrittenWhole) {
  TestPath description = TagPath(format(), Dir::kIfd, 0x010E);
  ASSERT_EQ(store_->SetValue(&description, Text(std::u16string(70000, u'x')).get()), 0);
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  concord::store::ExivStorePtr reopened = Open(file_);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(Read(*reopened, TagPath(format(), Dir::kIfd, 0x010E)), std::u16string(70000, u'x'));
}

INSTANTIATE_TEST_SUITE_P(Files, ExifBlockLimit,
                         ::testing::ValuesIn(kInPlaceRows + 1, std::end(kInPlaceRows)), RowName);

// A change to XMP alone leaves the Exif bytes as they were; the legacy
// chunk's Exif moves into eXIf, where current readers look.
TEST(PngExif, UnchangedExifKeepsItsBytesInExif) {
  for (const char* fixture : {"full.png", "legacy.png"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    const std::string file = dir.CopyFormat(fixture);
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    TestPath city = XmpPath(concord::store::kPngFormatCode, kXmpSimple, u"photoshop:City");
    ASSERT_EQ(store->SetValue(&city, Text(u"Nice").get()), 0);
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
    const std::vector<uint8_t> bytes = ReadFile(file);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("Raw profile type exif"), std::string::npos);
    const size_t exif = text.find("eXIf");
    ASSERT_NE(exif, std::string::npos);
    EXPECT_LT(exif, text.find("IDAT")) << "before the image data";
    EXPECT_EQ(text.compare(exif + 4, 4, "II*\0", 4), 0) << "the TIFF bytes, without \"Exif\\0\\0\"";
    if (!HaveExifTool()) continue;
    const auto tags = ExifToolTags(file, kValidated);
    EXPECT_EQ(tags.count("ExifTool:Validate") ? tags.at("ExifTool:Validate").front() : "", "OK");
    EXPECT_EQ(tags.count("IFD0:Artist") ? tags.at("IFD0:Artist").front() : "", "Ann");
  }
}

// Every property through the policy on a file without IPTC: written
// through XMP, read back through each form it has, kept by a save, and no
// IPTC appears, not even from a synchronisation in mode 1.
class NoIptcPolicy : public ::testing::TestWithParam<const char*> {};

TEST_P(NoIptcPolicy, EveryPropertyWithoutIptc) {
  ScratchDir dir;
  const std::string file = dir.CopyFormat(GetParam());
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  PolicyPtr policy = MakePolicy(*store);
  ASSERT_TRUE(policy);
  struct {
    const char16_t* xmp;
    const char16_t* exif;  // or null
    const char16_t* value;
    const char16_t* exif_value;  // as Exif reads it
  } rows[] = {
      {u"/$(XMP)/<xmpalt>dc:rights['x-default']", u"/$(EXIF)/{uint=0x8298}", u"(c) Eve",
       u"(c) Eve"},
      {u"/$(XMP)/<xmpseq>dc:creator", u"/$(IFD)/{uint=0x013b}", u"Eve", u"Eve"},
      {u"/$(XMP)/<xmpalt>dc:description['x-default']", u"/$(IFD)/{ushort=270}", u"A lake",
       u"A lake"},
      {u"/$(XMP)/<xmpbag>dc:subject", nullptr, u"lake", nullptr},
      {u"/$(XMP)/photoshop:CreateDate", u"/$(EXIF)/{uint=0x9003}", u"2012-03-04T05:06:07Z",
       u"2012:03:04 05:06:07"},
      {u"/$(XMP)/photoshop:DateCreated", u"/$(EXIF)/{uint=0x9004}", u"2012-03-04T05:06:08Z",
       u"2012:03:04 05:06:08"},
      {u"/$(XMP)/xmp:ModifyDate", u"/$(IFD)/{uint=0x0132}", u"2012-03-04T05:06:09Z",
       u"2012:03:04 05:06:09"},
      {u"/$(XMP)/xmp:Rating", nullptr, u"4", nullptr},
      {u"/$(XMP)/photoshop:City", nullptr, u"Annecy", nullptr},
      {u"/$(XMP)/photoshop:State", nullptr, u"Savoie", nullptr},
      {u"/$(XMP)/photoshop:Country", nullptr, u"France", nullptr},
      {u"/$(XMP)/Iptc4xmpCore:Location", nullptr, u"Lakeside", nullptr},
  };
  // After a synchronisation ModifyDate holds the time it ran.
  auto check = [&](CmxConcord_i& p, concord::store::ExivStore& s, bool synchronised) {
    for (const auto& row : rows) {
      SCOPED_TRACE(Utf8(row.xmp));
      if (synchronised && std::u16string(row.xmp) == u"/$(XMP)/xmp:ModifyDate") continue;
      auto value = concord::store::HostVariant::Create();
      ASSERT_TRUE(CMX_SUCCEEDED(p.ReadText(row.xmp, &s, value.get())));
      const std::u16string read = value->Type() == (CMX_VT_TEXT | CMX_VT_ARRAY)
                                      ? value->AsTexts().front()
                                      : value->AsText();
      EXPECT_EQ(read, row.value);
      if (row.exif == nullptr) continue;
      ASSERT_TRUE(CMX_SUCCEEDED(p.ReadText(row.exif, &s, value.get())));
      EXPECT_EQ(value->AsText(), row.exif_value);
    }
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Utf8(row.xmp));
    const int32_t written = policy->WriteText(row.xmp, store.get(), Text(row.value).get());
    EXPECT_TRUE(CMX_SUCCEEDED(written)) << std::hex << written;
  }
  check(*policy, *store, false);
  // The host's own two: orientation and the GPS position, in Exif.
  ASSERT_EQ(store->SetOrientation(8), 0);
  ASSERT_EQ(store->SetGpsPosition({45.9, 6.1, std::nullopt}), 0);
  ASSERT_TRUE(CMX_SUCCEEDED(policy->Synchronize(store.get())));
  EXPECT_FALSE(store->HasIptc());
  EXPECT_EQ(store->GetDigestState(), concord::store::DigestState::kNone);
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;

  concord::store::ExivStorePtr reopened = Open(file);
  ASSERT_TRUE(reopened);
  PolicyPtr again = MakePolicy(*reopened, CMX_MODE_DROP_IIM);
  ASSERT_TRUE(again);
  EXPECT_EQ(reopened->GetOrientation(), 8);
  ASSERT_TRUE(reopened->GetGpsPosition().has_value());
  EXPECT_NEAR(reopened->GetGpsPosition()->latitude, 45.9, 1e-6);
  check(*again, *reopened, true);
  ASSERT_TRUE(CMX_SUCCEEDED(again->Synchronize(reopened.get()))) << "mode 0 has no IPTC to drop";
  if (!HaveExifTool()) return;
  // ExifTool's validation finds nothing.
  const auto tags = ExifToolTags(file, kValidated);
  EXPECT_EQ(tags.count("ExifTool:Warning"), 0u)
      << (tags.count("ExifTool:Warning") ? tags.at("ExifTool:Warning").front() : "");
  for (const auto& [name, values] : tags) {
    EXPECT_NE(name.rfind("IPTC:", 0), 0u) << name;
    EXPECT_NE(name.rfind("Photoshop:", 0), 0u) << name;
  }
  EXPECT_EQ(tags.count("XMP-photoshop:Country") ? tags.at("XMP-photoshop:Country").front() : "",
            "France");
  EXPECT_EQ(tags.count("IFD0:Orientation") ? tags.at("IFD0:Orientation").front() : "",
            "Rotate 270 CW");
}

INSTANTIATE_TEST_SUITE_P(Files, NoIptcPolicy, ::testing::Values("full.png", "bare.webp"),
                         [](const auto& info) {
                           return std::string(info.param).substr(0, 4) +
                                  std::string(info.param).substr(5);
                         });

}  // namespace
}  // namespace store_test
