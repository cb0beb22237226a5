// SPDX-License-Identifier: MIT
// The host's own operations the policy leaves to it (orientation and the GPS
// position, checked with ExifTool), and the host's variant as the library
// and the store use it.
#include <gtest/gtest.h>

#include <cmath>

#include "store_test_support.h"

namespace store_test {
namespace {

class StoreHostApi : public OpenedFixtureTest {};

TEST_P(StoreHostApi, Orientation) {
  EXPECT_EQ(store_->GetOrientation(), 6);
  EXPECT_EQ(store_->SetOrientation(0), concord::store::STORE_E_BADVALUE);
  EXPECT_EQ(store_->SetOrientation(9), concord::store::STORE_E_BADVALUE);
  EXPECT_FALSE(store_->IsModified());
  ASSERT_EQ(store_->SetOrientation(8), 0);
  EXPECT_EQ(store_->GetOrientation(), 8);
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  if (HaveExifTool()) {
    EXPECT_EQ(ExifToolTag(file_, "IFD0:Orientation", {"-n"}), "8");
  }
  ASSERT_EQ(store_->RemoveOrientation(), 0);
  EXPECT_EQ(store_->RemoveOrientation(), concord::store::STORE_S_NOTHING);
  EXPECT_FALSE(store_->GetOrientation().has_value());
}

TEST_P(StoreHostApi, GpsPosition) {
  const auto read = store_->GetGpsPosition();
  ASSERT_TRUE(read.has_value());
  // 45 deg 45' 30" N, 4 deg 50' 12" E, 170.5 m.
  EXPECT_NEAR(read->latitude, 45.758333, 1e-6);
  EXPECT_NEAR(read->longitude, 4.836667, 1e-6);
  ASSERT_TRUE(read->altitude.has_value());
  EXPECT_DOUBLE_EQ(*read->altitude, 170.5);

  concord::store::GpsPosition bad;
  bad.latitude = 91;
  EXPECT_EQ(store_->SetGpsPosition(bad), concord::store::STORE_E_BADVALUE);
  bad.latitude = NAN;
  EXPECT_EQ(store_->SetGpsPosition(bad), concord::store::STORE_E_BADVALUE);

  concord::store::GpsPosition south_west;
  south_west.latitude = -33.856784;
  south_west.longitude = -70.651260;
  south_west.altitude = -12.25;
  ASSERT_EQ(store_->SetGpsPosition(south_west), 0);
  const auto back = store_->GetGpsPosition();
  ASSERT_TRUE(back.has_value());
  EXPECT_NEAR(back->latitude, south_west.latitude, 1e-7);
  EXPECT_NEAR(back->longitude, south_west.longitude, 1e-7);
  EXPECT_DOUBLE_EQ(*back->altitude, -12.25);
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  if (HaveExifTool()) {
    const auto tags = ExifToolTags(file_, {"-n"});
    EXPECT_NEAR(std::stod(tags.at("GPS:GPSLatitude").front()), 33.856784, 1e-6);
    EXPECT_EQ(tags.at("GPS:GPSLatitudeRef").front(), "S");
    EXPECT_EQ(tags.at("GPS:GPSLongitudeRef").front(), "W");
    EXPECT_EQ(tags.at("GPS:GPSAltitudeRef").front(), "1");
    EXPECT_EQ(tags.at("GPS:GPSAltitude").front(), "12.25");
  }
  ASSERT_EQ(store_->RemoveGpsPosition(), 0);
  EXPECT_FALSE(store_->GetGpsPosition().has_value());
  EXPECT_EQ(store_->RemoveGpsPosition(), concord::store::STORE_S_NOTHING);
  TestPath gps = DirPath(store_->GetFormatCode(), Dir::kGps);
  bool exists = false;
  ASSERT_EQ(store_->Exists(&gps, &exists), 0);
  EXPECT_FALSE(exists) << "a directory with nothing but its version goes too";
}

// The Exif copyright is the first image directory's, where every reader
// looks: the fixtures' copyright in the Exif sub-directory (as an earlier
// writer left it) reads through the Exif path, and a save moves it; a
// write goes to the first directory alone.
TEST_P(StoreHostApi, TheExifCopyrightLivesInTheFirstDirectory) {
  TestPath exif = TagPath(store_->GetFormatCode(), Dir::kExif, 0x8298);
  TestPath first = TagPath(store_->GetFormatCode(), Dir::kIfd, 0x8298);
  EXPECT_EQ(Read(*store_, TagPath(store_->GetFormatCode(), Dir::kExif, 0x8298)), u"Exif rights");
  std::string reason;
  ASSERT_EQ(store_->SetValue(&first, Text(u"Exif rights").get()), 0);  // a save to make
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  if (HaveExifTool()) {
    const auto tags = ExifToolTags(file_);
    EXPECT_EQ(tags.at("IFD0:Copyright").front(), "Exif rights");
    EXPECT_EQ(tags.count("ExifIFD:Copyright"), 0u);
  }
  ASSERT_EQ(store_->SetValue(&exif, Text(u"\u00a9 2024 Ann").get()), 0);
  EXPECT_EQ(Read(*store_, TagPath(store_->GetFormatCode(), Dir::kIfd, 0x8298)), u"\u00a9 2024 Ann");
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  if (HaveExifTool()) {
    const auto tags = ExifToolTags(file_);
    EXPECT_EQ(tags.at("IFD0:Copyright").front(), "\xc2\xa9 2024 Ann");
    EXPECT_EQ(tags.count("ExifIFD:Copyright"), 0u);
  }
  ASSERT_EQ(store_->RemoveValue(&exif), 0);
  EXPECT_EQ(Read(*store_, TagPath(store_->GetFormatCode(), Dir::kIfd, 0x8298)), u"");
  EXPECT_EQ(store_->RemoveValue(&exif), concord::store::STORE_S_NOTHING);
}

// A position written into a file without GPS creates the directory, with
// what the file type requires there (a TIFF's also names the method that
// found the position); removed again after a save, it takes the directory
// along.
TEST(StoreHostApiBare, GpsPositionCreatesTheDirectory) {
  const struct {
    const char* fixture;
    const char* method;  // ExifTool's GPSProcessingMethod, "" for none
  } cases[] = {{"host_bare.jpg", ""}, {"host_plain.tif", "MANUAL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    ScratchDir dir;
    const std::string file = dir.Copy(c.fixture);
    {
      concord::store::ExivStorePtr store = Open(file);
      ASSERT_TRUE(store);
      EXPECT_FALSE(store->GetGpsPosition().has_value());
      concord::store::GpsPosition position;
      position.latitude = 48.8584;
      position.longitude = 2.2945;
      ASSERT_EQ(store->SetGpsPosition(position), 0);
      std::string reason;
      ASSERT_TRUE(store->Save(&reason)) << reason;
    }
    if (HaveExifTool()) {
      const auto tags = ExifToolTags(file, {"-n"});
      EXPECT_EQ(tags.count("GPS:GPSVersionID"), 1u);
      EXPECT_NEAR(std::stod(tags.at("GPS:GPSLongitude").front()), 2.2945, 1e-6);
      EXPECT_EQ(tags.count("GPS:GPSAltitude"), 0u);
      const auto method = tags.find("GPS:GPSProcessingMethod");
      EXPECT_EQ(method == tags.end() ? "" : method->second.front(), c.method);
    }
    concord::store::ExivStorePtr store = Open(file);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->RemoveGpsPosition(), 0);
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
    concord::store::ExivStorePtr reopened = Open(file);
    ASSERT_TRUE(reopened);
    TestPath gps = DirPath(reopened->GetFormatCode(), Dir::kGps);
    bool exists = true;
    ASSERT_EQ(reopened->Exists(&gps, &exists), 0);
    EXPECT_FALSE(exists);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StoreHostApi, ::testing::ValuesIn(kFullFixtures),
                         FixtureFormatName);

// The host variant copies what it is given, refuses getters of another type
// and keeps one reference per object it holds.
TEST(HostVariant, SettersGettersAndCopies) {
  auto v = concord::store::HostVariant::Create();
  uint32_t count = 9;
  EXPECT_EQ(v->GetCount(&count), 0);
  EXPECT_EQ(count, 0u);
  uint16_t u16 = 0;
  EXPECT_EQ(v->GetUInt16(&u16), MX_E_POINTER) << "an empty variant refuses every getter";
  ASSERT_EQ(v->SetUInt16(7), 0);
  EXPECT_EQ(v->GetUInt16(&u16), 0);
  EXPECT_EQ(u16, 7);
  int16_t i16 = 0;
  EXPECT_EQ(v->GetInt16(&i16), MX_E_POINTER);
  const uint16_t* elements = nullptr;
  EXPECT_EQ(v->GetUInt16Array(&elements, &count), MX_E_POINTER);

  const uint8_t byte = 0x41;
  ASSERT_EQ(v->SetUndefinedArray(&byte, 0), 0);
  EXPECT_EQ(v->Type(), CMX_VT_UNDEFINED | CMX_VT_ARRAY);
  const uint8_t* bytes = nullptr;
  EXPECT_EQ(v->GetUndefinedArray(&bytes, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_NE(bytes, nullptr);
  EXPECT_EQ(v->SetUInt8Array(nullptr, 0), MX_E_POINTER);
  EXPECT_EQ(v->Type(), CMX_VT_UNDEFINED | CMX_VT_ARRAY) << "a refused set keeps the value";

  ASSERT_EQ(v->SetTexts({u"a", u"b"}), 0);
  auto copy = concord::store::HostVariant::Create();
  ASSERT_EQ(v->CopyTo(copy.get()), 0);
  v->Clear();
  EXPECT_EQ(copy->AsTexts(), (std::vector<std::u16string>{u"a", u"b"}));
  const char16_t* const* texts = nullptr;
  ASSERT_EQ(copy->GetTextArray(&texts, &count), 0);
  ASSERT_EQ(copy->SetTextArray(texts, count), 0) << "its own texts passed back";
  EXPECT_EQ(copy->AsTexts(), (std::vector<std::u16string>{u"a", u"b"}));

  CmxVariant_i* clone = nullptr;
  ASSERT_EQ(copy->Clone(&clone), 0);
  ASSERT_EQ(v->SetObject(clone), 0);
  EXPECT_EQ(clone->AddRef(), 3u) << "the clone's own, the variant's, and this one";
  clone->Release();
  CmxUnknown_i* object = nullptr;
  ASSERT_EQ(v->GetObject(&object), 0);
  EXPECT_EQ(object, clone);
  object->Release();
  ASSERT_EQ(v->SetObject(clone), 0) << "the same object again";
  EXPECT_EQ(clone->Release(), 1u);
  v->Clear();  // drops the last reference
  void* out = nullptr;
  EXPECT_EQ(copy->QueryInterface(&IID_CmxString_i, &out), MX_E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace store_test
