// SPDX-License-Identifier: MIT
// Nothing lost: files the store refuses, every way a save can fail (each
// leaving the original byte-identical and no temporary file behind), what a
// successful save keeps (permissions, a symbolic link, the image data byte
// for byte), and a store that still holds its changes after a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <functional>

#include "file_test_support.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::kJpegFormatCode;
using file_test::JpegImageBytes;

// The offset of the first byte of a resource's size field in the fixture's
// APP13 segment, found by a plain scan for "8BIM" and the resource number.
size_t ResourceSizeOffset(const std::vector<uint8_t>& file, uint16_t id) {
  for (size_t i = 0; i + 12 <= file.size(); ++i) {
    if (std::memcmp(&file[i], "8BIM", 4) == 0 && file[i + 4] == (id >> 8) &&
        file[i + 5] == (id & 0xFF))
      return i + 8;  // empty name: length byte and pad byte
  }
  ADD_FAILURE() << "no resource " << id;
  return 0;
}

// The fixture TIFF's one strip: a 16 x 16 ramp, as the generator wrote it.
std::vector<uint8_t> FixtureStrip() {
  std::vector<uint8_t> strip;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) strip.push_back(static_cast<uint8_t>((x * 16 + y) & 0xFF));
  return strip;
}

std::vector<uint8_t> TiffStrip(const std::string& file) {
  auto image = Exiv2::ImageFactory::open(file);
  image->readMetadata();
  const auto& exif = image->exifData();
  const auto offset = exif.findKey(Exiv2::ExifKey("Exif.Image.StripOffsets"));
  const auto count = exif.findKey(Exiv2::ExifKey("Exif.Image.StripByteCounts"));
  if (offset == exif.end() || count == exif.end()) return {};
  const std::vector<uint8_t> bytes = ReadFile(file);
  const auto at = static_cast<size_t>(offset->toLong(0));
  const auto size = static_cast<size_t>(count->toLong(0));
  if (at + size > bytes.size()) return {};
  return {bytes.begin() + static_cast<ptrdiff_t>(at),
          bytes.begin() + static_cast<ptrdiff_t>(at + size)};
}

// A change to every form, so that every part of a save is exercised.
void ChangeEverything(concord::store::ExivStore& store) {
  const uint16_t f = store.GetFormatCode();
  TestPath exif = TagPath(f, Dir::kIfd, 0x010E);
  TestPath iptc = IptcPath(f, 90);
  TestPath xmp = XmpPath(f, kXmpSimple, u"photoshop:City");
  ASSERT_EQ(store.SetValue(&exif, Text(u"changed").get()), 0);
  ASSERT_EQ(store.SetValue(&iptc, Text(u"changed").get()), 0);
  ASSERT_EQ(store.SetValue(&xmp, Text(u"changed").get()), 0);
}

TEST(StoreRefuses, FilesItCannotHold) {
  ScratchDir dir;
  const std::vector<uint8_t> jpeg = ReadFile(FixturePath("host_full.jpg"));
  std::vector<uint8_t> long_resource = jpeg;
  const size_t size_at = ResourceSizeOffset(long_resource, 0x0404);
  long_resource[size_at] = 0x7F;  // resource 1028 now claims about 2 GB
  std::vector<uint8_t> long_dataset = jpeg;
  // The IIM block's first dataset (1:90) claims more bytes than the block has.
  const size_t iim_at = ResourceSizeOffset(long_dataset, 0x0404) + 4;
  ASSERT_EQ(long_dataset[iim_at], 0x1C);
  long_dataset[iim_at + 3] = 0x7F;
  std::vector<uint8_t> no_scan(jpeg.begin(), jpeg.begin() + 2);
  no_scan.push_back(0xFF);
  no_scan.push_back(0xD9);
  const std::vector<uint8_t> tiff = ReadFile(FixturePath("host_full.tif"));
  // A PNG signature and header chunk, padded to be long enough to recognise.
  std::vector<uint8_t> png = {0x89, 'P',  'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0,
                              0,    0x0D, 'I', 'H', 'D',  'R',  0,    0,    0, 1,
                              0,    0,    0,   1,   8,    0,    0,    0,    0};
  png.resize(256, 0);
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  gif.resize(256, 0);
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;  // a part of the reason given
  } rows[] = {
      {"a PNG file whose header chunk fails its CRC", png, "corrupt PNG file"},
      {"a GIF file", gif, "not an image concord handles (a GIF image)"},
      {"a text file", {'h', 'e', 'l', 'l', 'o'}, "not an image concord handles"},
      {"an empty file", {}, "not an image concord handles"},
      {"a JPEG cut short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 300), "corrupt"},
      {"a JPEG without image data", no_scan, "no image data"},
      {"an image resource running past its block", long_resource, "corrupt"},
      {"an IIM dataset running past its block", long_dataset, "corrupt IPTC-IIM block"},
      {"a TIFF cut short", std::vector<uint8_t>(tiff.begin(), tiff.begin() + 40), "corrupt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string file = dir.path() + "/input";
    WriteFile(file, row.bytes);
    std::string reason;
    EXPECT_FALSE(concord::store::OpenExivStore(file, &reason));
    EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
    EXPECT_EQ(ReadFile(file), row.bytes);
  }
  std::string reason;
  EXPECT_FALSE(concord::store::OpenExivStore(dir.path() + "/absent.jpg", &reason));
  EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
  EXPECT_FALSE(concord::store::OpenExivStore(dir.path(), &reason));
  EXPECT_EQ(reason, "not a regular file");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"input"});
}

// The XMP packet in the file, found by a plain scan for its wrapper.
std::string XmpPacketIn(const std::vector<uint8_t>& file) {
  const std::string bytes(file.begin(), file.end());
  const size_t start = bytes.find("<x:xmpmeta");
  const size_t end = bytes.find("</x:xmpmeta>", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return bytes.substr(start, end + 12 - start);
}

// A packet saved untouched comes back byte for byte, parsable or not; one
// exiv2 cannot parse is never rewritten, so its items refuse writes.
TEST(StoreXmpPacket, KeptAsReadUnlessChanged) {
  struct {
    const char* fixture;
    bool parsable;
  } rows[] = {
      {"host_full.jpg", true},
      {"host_full.jpg", false},
      {"host_full.tif", true},
      {"host_full.tif", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.fixture) + (row.parsable ? ", parsable" : ", unparsable"));
    ScratchDir dir;
    const std::string file = dir.Copy(row.fixture);
    std::vector<uint8_t> bytes = ReadFile(file);
    if (!row.parsable) {
      // A closing tag that matches no opening one, at the same length.
      std::string text(bytes.begin(), bytes.end());
      const size_t at = text.find("</rdf:Seq>");
      ASSERT_NE(at, std::string::npos);
      bytes[at + 8] = 'z';
      WriteFile(file, bytes);
    }
    const std::string packet = XmpPacketIn(bytes);
    ASSERT_FALSE(packet.empty());
    std::string reason;
    auto store = concord::store::OpenExivStore(file, &reason);
    ASSERT_TRUE(store) << reason;
    EXPECT_TRUE(store->HasXmp());
    const uint16_t f = store->GetFormatCode();
    TestPath city = XmpPath(f, kXmpSimple, u"photoshop:City");
    TestPath root = XmpRoot(f);
    if (row.parsable) {
      auto value = concord::store::HostVariant::Create();
      ASSERT_EQ(store->GetValue(&city, value.get()), 0);
      EXPECT_EQ(Describe(value.get()), "text:Lyon");
    } else {
      EXPECT_EQ(store->SetValue(&city, Text(u"changed").get()),
                concord::store::STORE_E_XMP_UNREADABLE);
      EXPECT_EQ(store->RemoveValue(&city), concord::store::STORE_E_XMP_UNREADABLE);
      EXPECT_EQ(store->RemoveValue(&root), concord::store::STORE_E_XMP_UNREADABLE);
    }
    TestPath exif = TagPath(f, Dir::kIfd, 0x010E);
    ASSERT_EQ(store->SetValue(&exif, Text(u"changed").get()), 0);
    ASSERT_TRUE(store->Save(&reason)) << reason;
    EXPECT_EQ(XmpPacketIn(ReadFile(file)), packet);
  }
}

class StoreSave : public OpenedFixtureTest {
 protected:
  void SetUp() override {
    OpenedFixtureTest::SetUp();
    original_ = ReadFile(file_);
  }
  // The save failed, said why, left the original as it was and nothing
  // else in the directory, and the store still holds its changes.
  void ExpectFailedSave(const char* reason_part) {
    std::string reason;
    EXPECT_FALSE(store_->Save(&reason));
    EXPECT_NE(reason.find(reason_part), std::string::npos) << reason;
    EXPECT_EQ(ReadFile(file_), original_);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{GetParam()});
    EXPECT_TRUE(store_->IsModified());
  }

  std::vector<uint8_t> original_;
};

TEST_P(StoreSave, ReadOnlyDirectory) {
  ChangeEverything(*store_);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  if (geteuid() != 0) {
    ExpectFailedSave("cannot create a temporary file");
  } else {
    // Root writes anywhere: the save runs in a child that gives up root.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      std::string reason;
      const bool saved = store_->Save(&reason);
      _exit(!saved && reason.find("cannot create a temporary file") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save in the child did not fail as expected";
    EXPECT_EQ(ReadFile(file_), original_);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{GetParam()});
  }
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  std::string reason;
  EXPECT_TRUE(store_->Save(&reason)) << "the changes were kept: " << reason;
}

// A write that fails half way (the file size limit stops it) leaves the
// original and removes the partial copy.
TEST_P(StoreSave, FailingWrite) {
  ChangeEverything(*store_);
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = before;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string reason;
  const bool saved = store_->Save(&reason);
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(saved);
  EXPECT_NE(reason.find("cannot write the new file: File too large"), std::string::npos) << reason;
  EXPECT_EQ(ReadFile(file_), original_);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{GetParam()});
  EXPECT_TRUE(store_->Save(&reason)) << reason;
}

// A save in steps, as a batch makes it: nothing the file's readers see
// changes until FinishSave; a staged save dropped, or one whose file
// another program changed meanwhile, leaves that file and nothing else.
TEST_P(StoreSave, StagedSaveChangesNothingUntilFinished) {
  enum class End { kFinished, kDropped, kChangedMeanwhile, kNotFlushed };
  for (const End end : {End::kFinished, End::kDropped, End::kChangedMeanwhile, End::kNotFlushed}) {
    SCOPED_TRACE(static_cast<int>(end));
    WriteFile(file_, original_);
    store_ = Open(file_);
    ASSERT_TRUE(store_);
    ChangeEverything(*store_);
    std::string reason;
    ASSERT_EQ(store_->StageSave(&reason), concord::store::ExivStore::SaveStep::kStaged) << reason;
    EXPECT_GT(store_->StagedBytes(), 0u);
    EXPECT_EQ(ReadFile(file_), original_);
    std::vector<uint8_t> expected = original_;
    switch (end) {
      case End::kFinished:
        ASSERT_TRUE(store_->FlushStaged(&reason)) << reason;
        ASSERT_TRUE(store_->FinishSave(&reason)) << reason;
        EXPECT_FALSE(store_->IsModified());
        EXPECT_NE(ReadFile(file_), original_);
        {
          concord::store::ExivStorePtr reread = Open(file_);
          ASSERT_TRUE(reread);
          TestPath city = XmpPath(reread->GetFormatCode(), kXmpSimple, u"photoshop:City");
          auto value = concord::store::HostVariant::Create();
          ASSERT_EQ(reread->GetValue(&city, value.get()), 0);
          EXPECT_EQ(Describe(value.get()), "text:changed");
        }
        break;
      case End::kDropped:
        store_.reset();
        EXPECT_EQ(ReadFile(file_), original_);
        break;
      case End::kChangedMeanwhile:
        expected.push_back(0);  // trailing data after the image
        WriteFile(file_, expected);
        ASSERT_TRUE(store_->FlushStaged(&reason)) << reason;
        EXPECT_FALSE(store_->FinishSave(&reason));
        EXPECT_NE(reason.find("the file changed on disk"), std::string::npos) << reason;
        EXPECT_EQ(ReadFile(file_), expected);
        break;
      case End::kNotFlushed:
        EXPECT_FALSE(store_->FinishSave(&reason));
        EXPECT_NE(reason.find("not flushed"), std::string::npos) << reason;
        EXPECT_EQ(ReadFile(file_), original_);
        break;
    }
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{GetParam()});
  }
}

// Another program changed or removed the file since it was read: the store
// does not overwrite that.
TEST_P(StoreSave, FileChangedOrGoneMeanwhile) {
  ChangeEverything(*store_);
  std::vector<uint8_t> edited = original_;
  edited.push_back(0);  // trailing data after the image
  WriteFile(file_, edited);
  original_ = edited;
  ExpectFailedSave("the file changed on disk since it was read");
  ASSERT_EQ(unlink(file_.c_str()), 0);
  std::string reason;
  EXPECT_FALSE(store_->Save(&reason));
  EXPECT_NE(reason.find("cannot find the file"), std::string::npos) << reason;
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_P(StoreSave, KeepsPermissionsLinksAndImageData) {
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  const std::string link = dir_.path() + "/link";
  ASSERT_EQ(symlink(file_.c_str(), link.c_str()), 0);
  store_ = Open(link);
  ASSERT_TRUE(store_);
  ChangeEverything(*store_);
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  struct stat status {};
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
  ASSERT_EQ(stat(file_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  const std::vector<uint8_t> saved = ReadFile(file_);
  EXPECT_NE(saved, original_);
  if (store_->GetFormatCode() == kJpegFormatCode) {
    EXPECT_EQ(JpegImageBytes(saved), JpegImageBytes(original_));
  } else {
    EXPECT_EQ(TiffStrip(file_), FixtureStrip());
  }
  std::vector<std::string> expected = {GetParam(), "link"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_.Entries(), expected);
}

// A store with nothing changed does not touch the file.
TEST_P(StoreSave, NothingChangedWritesNothing) {
  struct stat before {};
  ASSERT_EQ(stat(file_.c_str(), &before), 0);
  TestPath city = IptcPath(store_->GetFormatCode(), 90);
  ASSERT_EQ(store_->SetValue(&city, Text(u"Lyon").get()), 0);  // the value it has
  std::string reason;
  EXPECT_TRUE(store_->Save(&reason)) << reason;
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(ReadFile(file_), original_);
}

// Saving twice from one store works: after a save the store holds the
// written file.
TEST_P(StoreSave, SavesAgainAfterASave) {
  ChangeEverything(*store_);
  std::string reason;
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  TestPath city = XmpPath(store_->GetFormatCode(), kXmpSimple, u"photoshop:City");
  ASSERT_EQ(store_->SetValue(&city, Text(u"again").get()), 0);
  ASSERT_TRUE(store_->Save(&reason)) << reason;
  concord::store::ExivStorePtr reopened = Open(file_);
  ASSERT_TRUE(reopened);
  auto value = concord::store::HostVariant::Create();
  ASSERT_EQ(reopened->GetValue(&city, value.get()), 0);
  EXPECT_EQ(value->AsText(), u"again");
  if (store_->GetFormatCode() == kJpegFormatCode) {
    EXPECT_EQ(JpegImageBytes(ReadFile(file_)), JpegImageBytes(original_));
  } else {
    EXPECT_EQ(TiffStrip(file_), FixtureStrip());
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StoreSave, ::testing::ValuesIn(kFullFixtures),
                         FixtureFormatName);
// After a save the store holds what a fresh read of the written file gives:
// the save builds its new state from what it meant to write (checked with
// the project's own readers) instead of parsing the file again, and a host
// that goes on with the same store must see no difference.
TEST(StoreSavedState, IsWhatAFreshReadOfTheFileGives) {
  const char* const files[] = {"host_full.jpg",
                               "host_bare.jpg",
                               "host_camera.jpg",
                               "host_latin1.jpg",
                               "host_stale.jpg",
                               "../makernote/nikon_relative.jpg",
                               "../makernote/olympus_absolute.jpg",
                               "../makernote/thumbnail.jpg",
                               "../segments/mpf.jpg",
                               "../segments/afcp.jpg",
                               "host_full.tif",
                               "host_camera.tif"};
  struct Change {
    const char* name;
    void (*apply)(concord::store::ExivStore& store);
  };
  const Change changes[] = {
      {"every form", [](concord::store::ExivStore& store) { ChangeEverything(store); }},
      {"XMP only",
       [](concord::store::ExivStore& store) {
         TestPath rating = XmpPath(store.GetFormatCode(), kXmpSimple, u"xmp:Rating");
         ASSERT_EQ(store.SetValue(&rating, Text(u"4").get()), 0);
       }},
      {"Exif removed and created",
       [](concord::store::ExivStore& store) {
         TestPath description = TagPath(store.GetFormatCode(), Dir::kIfd, 0x010E);
         TestPath artist = TagPath(store.GetFormatCode(), Dir::kIfd, 0x013B);
         store.RemoveValue(&description);
         ASSERT_EQ(store.SetValue(&artist, Text(u"Ann").get()), 0);
         concord::store::GpsPosition position;
         position.latitude = 46.2;
         position.longitude = 6.1;
         ASSERT_EQ(store.SetGpsPosition(position), 0);
       }},
      {"IPTC removed",
       [](concord::store::ExivStore& store) {
         TestPath iptc = IptcRoot(store.GetFormatCode());
         TestPath xmp = XmpPath(store.GetFormatCode(), kXmpSimple, u"photoshop:City");
         store.RemoveValue(&iptc);
         ASSERT_EQ(store.SetValue(&xmp, Text(u"Nice").get()), 0);
       }},
  };
  for (const char* file : files) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(file) + ", " + change.name);
      ScratchDir dir;
      const std::string path = dir.Copy(file, "photo" + std::string(strrchr(file, '.')));
      concord::store::ExivStorePtr store = Open(path);
      ASSERT_TRUE(store);
      ASSERT_NO_FATAL_FAILURE(change.apply(*store));
      std::string reason;
      ASSERT_TRUE(store->Save(&reason)) << reason;
      concord::store::ExivStorePtr fresh = Open(path);
      ASSERT_TRUE(fresh);
      EXPECT_EQ(store->DescribeStateForTesting(), fresh->DescribeStateForTesting());
    }
  }
}

}  // namespace
}  // namespace store_test
