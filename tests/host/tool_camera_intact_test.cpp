// SPDX-License-Identifier: MIT
// A write of the copyright, the description and the rating into files
// shaped the ways cameras and other programs tie their data to a file (a
// maker note whose offsets count from the TIFF header, one behind its own
// TIFF header, one pointing outside its own bytes, PrintIM, a thumbnail, an
// MPF index with a second image, an AFCP trailer) leaves what was there as
// it was: every Exif tag the file held, maker notes included, reads the
// same afterwards in the store's own reader and in ExifTool (the written
// properties, the modification stamp and offsets apart), ExifTool finds no
// new warning, and a JPEG keeps every segment concord does not own, its
// scan and what follows it byte for byte, in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "host/disk/byte_source.h"
#include "host/formats/jpeg_head.h"
#include "host/formats/jpeg_rewrite.h"
#include "host/formats/tiff_edit.h"
#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

const std::vector<std::string> kWrite = {"Copyright=(c) 2027 Ann", "Description=A harbour at dawn",
                                         "Rating=2"};

// Exif as exiv2, the store's reader, decodes it (maker notes included):
// key and value text of every tag.
std::map<std::string, std::string> ExivTags(const fs::path& file) {
  std::map<std::string, std::string> tags;
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  for (const Exiv2::Exifdatum& datum : image->exifData())
    tags.emplace(datum.key(), datum.toString());
  return tags;
}

// What a write of the three properties may change: the properties in their
// forms, the stamp, the digest, and the offsets of what moved.
bool MayChange(const std::string& key) {
  static const char* const kParts[] = {
      "Copyright", "ImageDescription", "Description", "Caption", "Rating", "Rights",
      // the tags of a TIFF that hold the IIM block, the image resources and
      // the XMP packet, where the properties are written too
      "IPTCNAA", "ImageResources", "XMLPacket", "ModifyDate", "DateTime", "SubSecTime",
      "OffsetTime", "IPTCDigest", "XMPToolkit",
      // raised to the version that has the offset tags, when the write adds one
      "ExifVersion",
      // offsets of directories and data, which a write may move
      "ExifTag", "GPSTag", "InteroperabilityTag", "ExifOffset", "GPSInfo", "InteropOffset",
      "ThumbnailOffset", "JPEGInterchangeFormat", "MPImageStart", "Composite:"};
  return std::any_of(std::begin(kParts), std::end(kParts),
                     [&](const char* part) { return key.find(part) != std::string::npos; });
}

// A JPEG's segments that concord does not own (everything but the Exif and
// XMP APP1 segments and the Photoshop APP13 ones), their bytes in order;
// an MPF index keeps its size, its offsets may move.
std::vector<std::string> ForeignSegments(const std::vector<uint8_t>& file) {
  std::vector<std::string> kept;
  for (const file_test::Segment& segment : file_test::JpegSegments(file)) {
    const std::string bytes(file.begin() + segment.offset,
                            file.begin() + segment.offset + segment.size);
    const std::string payload = bytes.substr(4);
    const bool owned =
        (segment.marker == 0xE1 && (payload.rfind(std::string("Exif\0\0", 6), 0) == 0 ||
                                    payload.rfind("http://ns.adobe.com/xap/1.0/", 0) == 0)) ||
        (segment.marker == 0xED && payload.rfind("Photoshop 3.0", 0) == 0);
    if (owned) continue;
    const bool mpf = segment.marker == 0xE2 && payload.rfind(std::string("MPF\0", 4), 0) == 0;
    kept.push_back(mpf ? "MPF index of " + std::to_string(bytes.size()) + " bytes" : bytes);
  }
  return kept;
}

// The scan and everything after it; an AFCP trailer's offsets may move
// with the metadata before them, the rest of it may not.
std::string Tail(const std::vector<uint8_t>& file) {
  const std::vector<file_test::Segment> segments = file_test::JpegSegments(file);
  const size_t scan = segments.empty() ? 0 : segments.back().offset + segments.back().size;
  std::string tail(file.begin() + scan, file.end());
  for (const char* mark : {"AXS!", "AXS*"}) {
    const size_t afcp = tail.find(mark);
    if (afcp != std::string::npos) tail.resize(afcp);
  }
  return tail;
}

std::vector<uint8_t> FileBytes(const fs::path& file) {
  const std::string bytes = ReadBytes(file);
  return {bytes.begin(), bytes.end()};
}

bool IsJpeg(const fs::path& file) { return file.extension() == ".jpg"; }

class CameraIntactTest : public ToolTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (IsSkipped()) return;
    if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data";
  }
};

TEST_P(CameraIntactTest, WhatTheCameraStoredSurvivesAWrite) {
  const fs::path original = fs::path(kDataDir) / GetParam();
  const fs::path file = Copy(original, original.filename().string());
  const std::vector<uint8_t> before_bytes = FileBytes(file);
  const std::map<std::string, std::string> exiv_before = ExivTags(file);
  const bool exiftool = !std::string(CONCORD_EXIFTOOL).empty();
  std::map<std::string, std::string> tags_before;
  std::set<std::string> warnings_before;
  if (exiftool) {
    tags_before = ExifToolTags(file);
    warnings_before = ValidationWarnings(file);
  }

  std::vector<std::string> args = {"write"};
  args.insert(args.end(), kWrite.begin(), kWrite.end());
  args.push_back(file.string());
  const ProcessResult write = Concord(args);
  ASSERT_EQ(write.status, 0) << write.err;

  const std::map<std::string, std::string> exiv_after = ExivTags(file);
  for (const auto& [key, value] : exiv_before) {
    if (MayChange(key)) continue;
    const auto after = exiv_after.find(key);
    EXPECT_TRUE(after != exiv_after.end() && after->second == value)
        << key << " was \"" << value << "\", is "
        << (after == exiv_after.end() ? "gone" : "\"" + after->second + "\"");
  }
  const std::vector<uint8_t> after_bytes = FileBytes(file);
  if (IsJpeg(file)) {
    EXPECT_EQ(ForeignSegments(after_bytes), ForeignSegments(before_bytes));
    EXPECT_EQ(Tail(after_bytes), Tail(before_bytes));
  } else {
    EXPECT_EQ(file_test::TiffImageBytes(after_bytes), file_test::TiffImageBytes(before_bytes));
  }
  if (!exiftool) {
    std::cout << "[ SKIPPED  ] ExifTool's reading: exiftool is not installed\n";
    return;
  }
  const std::map<std::string, std::string> tags_after = ExifToolTags(file);
  for (const auto& [key, value] : tags_before) {
    if (MayChange(key) || key.rfind("System:", 0) == 0 || key.rfind("File:", 0) == 0) continue;
    const auto after = tags_after.find(key);
    EXPECT_TRUE(after != tags_after.end() && after->second == value)
        << key << " was \"" << value << "\", is "
        << (after == tags_after.end() ? "gone" : "\"" + after->second + "\"");
  }
  for (const std::string& warning : ValidationWarnings(file))
    EXPECT_TRUE(warnings_before.count(warning)) << "new warning: " << warning;
}

INSTANTIATE_TEST_SUITE_P(Files, CameraIntactTest,
                         ::testing::Values("makernote/olympus_absolute.jpg",
                                           "makernote/nikon_relative.jpg",
                                           "makernote/sanyo_outside.tif", "makernote/printim.tif",
                                           "makernote/thumbnail.jpg", "segments/mpf.jpg",
                                           "segments/afcp.jpg", "host/host_camera.jpg",
                                           "host/host_camera.tif", "host/host_camera.dng"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = fs::path(info.param).filename().string();
                           for (char& c : name)
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// The camera JPEG at from with one change made to its Exif block, written
// to to.
void WriteWithExifChange(const fs::path& from, const fs::path& to,
                         const concord::formats::TiffChange& change) {
  const std::string bytes = ReadBytes(from);
  concord::formats::JpegHead head;
  std::string reason;
  ASSERT_TRUE(concord::formats::ReadJpegHead(
      concord::disk::MemoryByteSource(
          std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
      &head, &reason))
      << reason;
  const std::span<const uint8_t> exif = concord::formats::ExifPayload(head);
  const std::vector<concord::formats::TiffChange> changes = {change};
  concord::formats::TiffEditPlan plan;
  std::vector<uint8_t> grown;
  ASSERT_TRUE(concord::formats::PlanTiffEdit(concord::disk::MemoryByteSource(exif), changes,
                                             concord::formats::kJpegExifLimit, &plan, &reason) &&
              concord::formats::ApplyTiffEdit(exif, plan, &grown, &reason))
      << reason;
  concord::formats::JpegHeadEdits edits;
  edits.exif = concord::formats::JpegPayloadEdit::Replace(grown);
  concord::formats::RewrittenJpegHead rewritten;
  ASSERT_TRUE(concord::formats::RewriteJpegHead(head, edits, &rewritten, &reason)) << reason;
  std::string out(rewritten.head.bytes.begin(), rewritten.head.bytes.end());
  out += bytes.substr(head.bytes.size());
  WriteBytes(to, out);
}

// An edit that cannot be placed without moving what the camera stored is
// refused for that file, which stays byte for byte as it was; the other
// files of the run are written.
TEST_F(CameraIntactTest, AnExifBlockThatWouldPassASegmentIsRefused) {
  if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data";
  const fs::path camera = fs::path(kDataDir) / "makernote" / "olympus_absolute.jpg";
  const fs::path full = dir_ / "full.jpg";
  // Nearly a segment's worth of Exif: a 63000-byte user comment.
  ASSERT_NO_FATAL_FAILURE(WriteWithExifChange(
      camera, full,
      concord::formats::TiffChange::Set(concord::formats::TiffDirectoryId::kExif, 0x9286, 7, 63000,
                                        std::vector<uint8_t>(63000, 'u'))));
  const fs::path small = Copy(camera, "small.jpg");
  const std::string kept = ReadBytes(full);
  const ProcessResult write =
      Concord({"write", "Description=" + std::string(1900, 'd'), full.string(), small.string()});
  EXPECT_EQ(write.status, 1);
  EXPECT_NE(write.err.find(full.string() + ": cannot save: cannot place the Exif changes: the Exif "
                                           "block would grow"),
            std::string::npos)
      << write.err;
  EXPECT_NE(write.err.find("past the 64 KB a JPEG segment holds"), std::string::npos) << write.err;
  EXPECT_NE(write.err.find("the file was not changed"), std::string::npos) << write.err;
  EXPECT_EQ(ReadBytes(full), kept);
  EXPECT_NE(write.out.find(small.string() + ": written"), std::string::npos) << write.out;
}

// A camera's text of blanks (a description it leaves empty) is no value:
// read shows none, and neither a write nor a sync copies it into XMP or
// IPTC.
TEST_F(CameraIntactTest, ABlankCameraTextIsNoValue) {
  if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data";
  const fs::path file = dir_ / "blank.jpg";
  std::vector<uint8_t> blanks(32, ' ');
  blanks.push_back(0);
  ASSERT_NO_FATAL_FAILURE(
      WriteWithExifChange(fs::path(kDataDir) / "makernote" / "olympus_absolute.jpg", file,
                          concord::formats::TiffChange::Set(
                              concord::formats::TiffDirectoryId::kIfd0, 0x010E, 2, 33, blanks)));
  ProcessResult read = Concord({"read", file.string()});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(ParseRead(read.out).count("Description"), 0u) << read.out;
  ASSERT_EQ(Concord({"write", "Rating=3", file.string()}).status, 0);
  ASSERT_EQ(Concord({"sync", file.string()}).status, 0);
  EXPECT_EQ(Concord({"check", file.string()}).status, 0);
  read = Concord({"read", file.string()});
  EXPECT_EQ(ParseRead(read.out).count("Description"), 0u) << read.out;
  if (std::string(CONCORD_EXIFTOOL).empty()) return;
  const std::map<std::string, std::string> tags = ExifToolTags(file);
  EXPECT_EQ(tags.count("XMP-dc:Description"), 0u);
  EXPECT_EQ(tags.count("IPTC:Caption-Abstract"), 0u);
}

// A write changes only the XMP properties it writes: the packet's other
// properties, its namespaces and the name of its resource stay.
TEST_F(CameraIntactTest, TheXmpPacketKeepsWhatTheWriteDoesNotOwn) {
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
      "rdf:about=\"uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:my=\"http://example.com/ns/my/1.0/\" "
      "xmp:Label=\"Blue\" my:Thing=\"kept\"/></rdf:RDF></x:xmpmeta>";
  std::string segment = "http://ns.adobe.com/xap/1.0/";
  segment.push_back('\0');
  segment += packet;
  const size_t length = segment.size() + 2;
  std::string jpeg = ReadBytes(kSample);
  jpeg = StripMetadata(jpeg);
  jpeg.insert(2, std::string{'\xFF', '\xE1', static_cast<char>(length >> 8),
                             static_cast<char>(length & 0xFF)} +
                     segment);
  const fs::path file = dir_ / "packet.jpg";
  WriteBytes(file, jpeg);
  const ProcessResult write = Concord({"write", "Rating=4", file.string()});
  ASSERT_EQ(write.status, 0) << write.err;
  const std::string written = ReadBytes(file);
  EXPECT_NE(written.find("rdf:about=\"uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b\""),
            std::string::npos);
  EXPECT_NE(written.find("http://example.com/ns/my/1.0/"), std::string::npos);
  if (std::string(CONCORD_EXIFTOOL).empty()) return;
  const std::map<std::string, std::string> tags = ExifToolTags(file);
  EXPECT_EQ(tags.count("XMP-my:Thing") ? tags.at("XMP-my:Thing") : "", "kept");
  EXPECT_EQ(tags.count("XMP-xmp:Label") ? tags.at("XMP-xmp:Label") : "", "Blue");
  EXPECT_EQ(tags.count("XMP-xmp:Rating") ? tags.at("XMP-xmp:Rating") : "", "4");
  EXPECT_EQ(tags.count("XMP-rdf:About") ? tags.at("XMP-rdf:About") : "",
            "uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b");
}

}  // namespace
