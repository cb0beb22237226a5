// SPDX-License-Identifier: MIT
// Camera-shaped files through the store: a read touches only the metadata,
// however large the image; a save keeps every strip, tile and scan byte,
// found by an independent parse where the new metadata says it is, and
// leaves a file ExifTool finds valid; a TIFF exiv2 could not write back
// whole is refused, not cut down.
#include <gtest/gtest.h>
#include <unistd.h>

#include "file_test_support.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using file_test::JpegImageBytes;
using file_test::TiffImageBytes;

const char* const kCameraFixtures[] = {"host_camera.jpg", "host_camera.tif",
                                       "host_camera.dng", "host_strips_first.tif",
                                       "host_full.jpg",   "host_full.tif"};

std::string CameraName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

bool IsJpeg(const std::string& name) { return name.find(".jpg") != std::string::npos; }

// The image data as an independent reader finds it.
std::string ImageDataOf(const std::string& fixture, const std::vector<uint8_t>& bytes) {
  if (IsJpeg(fixture)) {
    const std::vector<uint8_t> data = JpegImageBytes(bytes);
    return std::string(data.begin(), data.end());
  }
  std::string all;
  for (const auto& [label, data] : TiffImageBytes(bytes))
    all += label + ":" + std::to_string(data.size()) + ":" + std::string(data.begin(), data.end());
  return all;
}

class StoreCamera : public ::testing::TestWithParam<const char*> {};

// A file made 64 MiB larger by trailing bytes (a hole, so it costs no disk)
// reads in a few kilobytes: what lies after the metadata is never read.
TEST_P(StoreCamera, ReadTouchesOnlyTheMetadata) {
  ScratchDir dir;
  const std::string file = dir.Copy(GetParam());
  const auto size = static_cast<off_t>(ReadFile(file).size());
  ASSERT_EQ(truncate(file.c_str(), size + (64 << 20)), 0);
  const uint64_t before = file_test::BytesReadSoFar();
  std::string reason;
  concord::store::ExivStorePtr store = concord::store::OpenExivStore(file, &reason);
  ASSERT_TRUE(store) << reason;
  const uint64_t read = file_test::BytesReadSoFar() - before;
  EXPECT_LT(read, uint64_t{256} << 10) << "bytes read to open a " << (size >> 10) << " KiB file";
}

TEST_P(StoreCamera, SavesKeepEveryImageByte) {
  ScratchDir dir;
  const std::string file = dir.Copy(GetParam());
  const std::string image = ImageDataOf(GetParam(), ReadFile(file));
  ASSERT_FALSE(image.empty());
  // The small fixtures carry deliberate oddities; a save adds none.
  const std::string validity =
      HaveExifTool() ? ExifToolTag(file, "ExifTool:Validate", {"-validate"}) : "";
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  const uint16_t f = store->GetFormatCode();
  for (const char16_t* city : {u"Paris", u"Saint-Martin-de-Belleville, a longer name"}) {
    SCOPED_TRACE(Utf8(city));
    TestPath xmp = XmpPath(f, kXmpSimple, u"photoshop:City");
    TestPath iptc = IptcPath(f, 90);
    TestPath exif = TagPath(f, Dir::kIfd, 0x010E);
    ASSERT_EQ(store->SetValue(&xmp, Text(city).get()), 0);
    ASSERT_EQ(store->SetValue(&iptc, Text(city).get()), 0);
    ASSERT_EQ(store->SetValue(&exif, Text(city).get()), 0);
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
    EXPECT_EQ(ImageDataOf(GetParam(), ReadFile(file)), image);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{GetParam()});
    concord::store::ExivStorePtr reopened = Open(file);
    ASSERT_TRUE(reopened);
    auto value = concord::store::HostVariant::Create();
    ASSERT_EQ(reopened->GetValue(&xmp, value.get()), 0);
    EXPECT_EQ(value->AsText(), city);
    if (HaveExifTool()) {
      // A save may mend one (the copyright moves where readers look).
      const std::string now = ExifToolTag(file, "ExifTool:Validate", {"-validate"});
      EXPECT_LE(std::atoi(now.c_str()), std::atoi(validity.c_str()))
          << now << " after " << validity;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StoreCamera, ::testing::ValuesIn(kCameraFixtures), CameraName);

// Every page of a TIFF survives a save, the fifth included (a writer that
// lays the file out anew drops what it does not walk): the edit leaves the
// pages where they were.
TEST(StoreCameraPages, AFifthPageSurvivesTheSave) {
  ScratchDir dir;
  const std::string file = dir.Copy("host_pages.tif");
  const std::vector<uint8_t> original = ReadFile(file);
  ASSERT_EQ(TiffImageBytes(original).size(), 5u);
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  TestPath city = XmpPath(store->GetFormatCode(), kXmpSimple, u"photoshop:City");
  ASSERT_EQ(store->SetValue(&city, Text(u"Paris").get()), 0);
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  const std::vector<uint8_t> saved = ReadFile(file);
  EXPECT_EQ(TiffImageBytes(saved), TiffImageBytes(original));
  EXPECT_EQ(Read(*Open(file), XmpPath(store->GetFormatCode(), kXmpSimple, u"photoshop:City")),
            u"Paris");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"host_pages.tif"});
}

}  // namespace
}  // namespace store_test
