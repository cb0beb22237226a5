// SPDX-License-Identifier: MIT
// A write that gives a file its first Exif, or its first Exif sub-directory,
// leaves the tags the standard requires there: ExifTool's validation finds
// nothing the file did not already have. A directory the file had is left
// as it was, and a write of any property changes no tag but its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

struct CreationCase {
  const char* name;
  const char* fixture;  // under tests/data/host
  std::vector<std::string> writes;
  std::vector<std::string> required;  // ExifTool tags (-G1) the write must add
};

class ToolExifValidityTest : public ToolTest, public ::testing::WithParamInterface<CreationCase> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data";
  }
};

TEST_P(ToolExifValidityTest, ACreatedDirectoryHoldsWhatTheStandardRequires) {
  const CreationCase& c = GetParam();
  const fs::path file = Copy(fs::path(kDataDir) / "host" / c.fixture, c.fixture);
  const std::set<std::string> before = ValidationWarnings(file);
  std::vector<std::string> args = {"write"};
  args.insert(args.end(), c.writes.begin(), c.writes.end());
  args.push_back(file.string());
  const ProcessResult write = Concord(args);
  ASSERT_EQ(write.status, 0) << write.err;

  for (const std::string& warning : ValidationWarnings(file))
    EXPECT_TRUE(before.count(warning)) << "new warning: " << warning;
  const auto tags = ExifToolTags(file);
  for (const std::string& tag : c.required) EXPECT_TRUE(tags.count(tag)) << tag;

  // Written again with the same values, the file is left alone.
  const std::string bytes = ReadBytes(file);
  ASSERT_EQ(Concord(args).status, 0);
  EXPECT_EQ(ReadBytes(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ToolExifValidityTest,
    ::testing::Values(
        CreationCase{"jpeg_first_directory",
                     "host_bare.jpg",
                     {"Description=Harbour"},
                     {"IFD0:XResolution", "IFD0:YResolution", "IFD0:ResolutionUnit",
                      "IFD0:YCbCrPositioning", "ExifIFD:ExifVersion", "ExifIFD:FlashpixVersion",
                      "ExifIFD:ColorSpace", "ExifIFD:ComponentsConfiguration",
                      "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"}},
        CreationCase{"jpeg_exif_date",
                     "host_bare.jpg",
                     {"DateTimeOriginal=2024-06-12T09:30:15+02:00"},
                     {"IFD0:XResolution", "ExifIFD:ExifVersion", "ExifIFD:ColorSpace"}},
        CreationCase{"tiff_exif_date",
                     "host_bare.tif",
                     {"DateTimeOriginal=2024-06-12T09:30:15+02:00", "Creator=Ann"},
                     {"ExifIFD:ExifVersion", "ExifIFD:FlashpixVersion", "ExifIFD:ColorSpace"}}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return info.param.name; });

// A camera's Exif sub-directory that lacks a required tag keeps lacking it:
// concord adds to the directories it makes, not to those it finds.
TEST_F(ToolTest, AnExistingExifDirectoryIsLeftAsItWas) {
  if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data";
  const fs::path file = Copy(fs::path(kDataDir) / "host" / "host_camera.jpg", "camera.jpg");
  ASSERT_EQ(ExifTool({"-q", "-overwrite_original", "-ExifVersion=", "-ColorSpace=", file.string()})
                .status,
            0);
  ASSERT_EQ(Concord({"write", "DateTimeOriginal=2024-06-12T09:30:15+02:00", file.string()}).status,
            0);
  const auto tags = ExifToolTags(file);
  EXPECT_TRUE(tags.count("ExifIFD:DateTimeOriginal"));
  EXPECT_FALSE(tags.count("ExifIFD:ExifVersion"));
  EXPECT_FALSE(tags.count("ExifIFD:ColorSpace"));
}

// What one ExifTool run says of a file: its tags, "Group:Tag" (-G1) to the
// values in order (-a keeps repeats), and its validation apart.
struct Listing {
  std::map<std::string, std::vector<std::string>> tags;
  std::string verdict;  // "OK", "1 Warning", ...
  std::set<std::string> warnings;
};

// One ExifTool run over every file, in their order. ExifTool's own groups
// (what it derives or knows of the file on disk) are no tags of the file.
std::vector<Listing> ListFiles(const std::vector<fs::path>& files) {
  std::vector<std::string> args = {"-G1", "-a", "-s", "-all", "-validate", "-warning"};
  for (const fs::path& file : files) args.push_back(file.string());
  const ProcessResult run = ExifTool(args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<Listing> listings;
  for (const std::string& line : Lines(run.out)) {
    if (line.rfind("======== ", 0) == 0) {
      listings.emplace_back();
      continue;
    }
    const size_t close = line.find(']');
    const size_t colon = line.find(": ", close == std::string::npos ? 0 : close);
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
      continue;
    if (listings.empty()) listings.emplace_back();  // a single file has no heading
    std::string tag = line.substr(close + 1, colon - close - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    const std::string group = line.substr(1, close - 1);
    const std::string value = line.substr(colon + 2);
    Listing& listing = listings.back();
    if (group == "ExifTool" && tag == "Validate") {
      listing.verdict = value;
    } else if (group == "ExifTool" && tag == "Warning") {
      listing.warnings.insert(value);
    } else if (group != "ExifTool" && group != "System" && group != "File" &&
               group != "Composite") {
      listing.tags[group + ":" + tag].push_back(value);
    }
  }
  EXPECT_EQ(listings.size(), files.size()) << run.out;
  listings.resize(files.size());
  return listings;
}

// The fourteen properties, each with a value every fixture below lacks and
// the tags its write may change: its own forms, whichever the file has or
// the write creates.
struct PropertyWrite {
  const char* assignment;
  std::vector<std::string> tags;
};

const std::vector<PropertyWrite>& Properties() {
  static const std::vector<PropertyWrite> properties = {
      {"Copyright=(c) 2025 Ann", {"IFD0:Copyright", "XMP-dc:Rights", "IPTC:CopyrightNotice"}},
      {"Creator=Ann Writer", {"IFD0:Artist", "XMP-dc:Creator", "IPTC:By-line"}},
      {"Description=A harbour at noon",
       {"IFD0:ImageDescription", "XMP-dc:Description", "IPTC:Caption-Abstract"}},
      {"Keywords=harbour", {"XMP-dc:Subject", "IPTC:Keywords"}},
      {"DateTimeOriginal=2024-06-12T09:30:15+02:00",
       {"ExifIFD:DateTimeOriginal", "ExifIFD:OffsetTimeOriginal", "ExifIFD:SubSecTimeOriginal",
        "IPTC:DateCreated", "IPTC:TimeCreated", "XMP-photoshop:DateCreated"}},
      {"CreateDate=2024-06-12T09:31:15+02:00",
       {"ExifIFD:CreateDate", "ExifIFD:OffsetTimeDigitized", "ExifIFD:SubSecTimeDigitized",
        "IPTC:DigitalCreationDate", "IPTC:DigitalCreationTime", "XMP-xmp:CreateDate"}},
      {"ModifyDate=2024-06-13T10:00:00+02:00",
       {"IFD0:ModifyDate", "ExifIFD:OffsetTime", "ExifIFD:SubSecTime", "XMP-xmp:ModifyDate"}},
      {"Orientation=6", {"IFD0:Orientation", "XMP-tiff:Orientation"}},
      {"Rating=5", {"XMP-xmp:Rating"}},
      {"City=Z\xc3\xbcrich", {"XMP-photoshop:City", "IPTC:City"}},
      {"State=Vaud", {"XMP-photoshop:State", "IPTC:Province-State"}},
      {"Country=Switzerland", {"XMP-photoshop:Country", "IPTC:Country-PrimaryLocationName"}},
      {"Location=Quai du Seujet", {"XMP-iptcCore:Location", "IPTC:Sub-location"}},
      {"LocationCreated=46.2044, 6.1432, 375",
       {"GPS:GPSLatitudeRef", "GPS:GPSLatitude", "GPS:GPSLongitudeRef", "GPS:GPSLongitude",
        "GPS:GPSAltitudeRef", "GPS:GPSAltitude", "XMP-exif:GPSLatitude", "XMP-exif:GPSLongitude",
        "XMP-exif:GPSAltitudeRef", "XMP-exif:GPSAltitude"}},
  };
  return properties;
}

// Changed by every save whatever it writes: the modification date it
// stamps (with its offset tag, which raises an older Exif version to the
// one that has it), the IPTC digest, the XMP packet's note of the toolkit
// that serialised it (as every XMP writer sets it), and offsets into a file
// laid out anew.
const std::set<std::string> kStamped = {
    "IFD0:ModifyDate",      "ExifIFD:OffsetTime",   "ExifIFD:SubSecTime",
    "XMP-xmp:ModifyDate",   "Photoshop:IPTCDigest", "XMP-x:XMPToolkit",
    "IFD1:ThumbnailOffset", "IFD0:StripOffsets",    "ExifIFD:ExifVersion",
};

// The extended header (VP8X) a WebP file needs once it holds metadata: its
// flags name the chunks, and ExifTool lists its canvas size beside the
// frame's own.
const std::set<std::string> kWebpHeader = {"RIFF:WebP_Flags", "RIFF:ImageWidth",
                                           "RIFF:ImageHeight"};

// Tags a save may add, never change: those the standards require in a
// directory or block it creates, and the creation date's forms, which the
// synchronisation of every write fills in where they are missing (from
// Exif, or from the digitising date).
std::set<std::string> AddedTags() {
  std::set<std::string> added = {
      "IFD0:XResolution",       "IFD0:YResolution",
      "IFD0:ResolutionUnit",    "IFD0:YCbCrPositioning",
      "ExifIFD:ExifVersion",    "ExifIFD:FlashpixVersion",
      "ExifIFD:ColorSpace",     "ExifIFD:ComponentsConfiguration",
      "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight",
      "GPS:GPSVersionID",       "GPS:GPSProcessingMethod",
  };
  for (const PropertyWrite& property : Properties()) {
    if (std::string(property.assignment).rfind("DateTimeOriginal=", 0) == 0)
      added.insert(property.tags.begin(), property.tags.end());
  }
  return added;
}

struct EveryPropertyCase {
  std::string name;
  std::vector<size_t> properties;  // indexes into Properties()
};

void PrintTo(const EveryPropertyCase& c, std::ostream* out) { *out << c.name; }

std::vector<EveryPropertyCase> EveryPropertyCases() {
  std::vector<EveryPropertyCase> cases;
  EveryPropertyCase all{"all_together", {}};
  for (size_t i = 0; i < Properties().size(); ++i) {
    const std::string assignment = Properties()[i].assignment;
    cases.push_back({assignment.substr(0, assignment.find('=')), {i}});
    all.properties.push_back(i);
  }
  cases.push_back(all);
  return cases;
}

// Files that ExifTool validates without a warning, under tests/data: a
// plain JPEG and TIFF with no metadata, a camera's JPEG and TIFF with Exif,
// GPS, XMP and IPTC, and PNG and WebP files without and with metadata.
const char* const kValidFixtures[] = {
    "host/host_bare.jpg", "host/host_plain.tif", "host/host_camera.jpg", "host/host_camera.tif",
    "formats/bare.png",   "formats/full.png",    "formats/bare.webp",    "formats/full.webp"};

class ToolEveryPropertyTest : public ToolTest,
                              public ::testing::WithParamInterface<EveryPropertyCase> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (IsSkipped()) return;
    if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data";
  }

  // The fixtures' listings, made once for every case.
  static const std::vector<Listing>& Originals() {
    static const std::vector<Listing> listings = [] {
      std::vector<fs::path> files;
      for (const char* fixture : kValidFixtures) files.push_back(fs::path(kDataDir) / fixture);
      return ListFiles(files);
    }();
    return listings;
  }
};

TEST_P(ToolEveryPropertyTest, AValidFileStaysValidAndOnlyWhatIsWrittenChanges) {
  const EveryPropertyCase& c = GetParam();
  std::vector<std::string> args = {"write"};
  std::set<std::string> written;
  for (const size_t i : c.properties) {
    args.push_back(Properties()[i].assignment);
    written.insert(Properties()[i].tags.begin(), Properties()[i].tags.end());
  }
  std::vector<fs::path> files;
  for (const char* fixture : kValidFixtures) {
    const fs::path from = fs::path(kDataDir) / fixture;
    files.push_back(Copy(from, from.filename().string()));
    args.push_back(files.back().string());
  }
  const ProcessResult write = Concord(args);
  ASSERT_EQ(write.status, 0) << write.err;

  const std::vector<Listing>& before = Originals();
  const std::set<std::string> added = AddedTags();
  const std::vector<Listing> after = ListFiles(files);
  for (size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(kValidFixtures[f]);
    ASSERT_EQ(before[f].verdict, "OK") << "the fixture must validate";
    EXPECT_EQ(after[f].verdict.find("Error"), std::string::npos) << after[f].verdict;
    EXPECT_EQ(after[f].warnings, std::set<std::string>()) << "a write added warnings";

    bool wrote = false;
    for (const auto& [tag, values] : before[f].tags) {
      const auto now = after[f].tags.find(tag);
      const bool same = now != after[f].tags.end() && now->second == values;
      if (written.count(tag) || kStamped.count(tag) || kWebpHeader.count(tag)) {
        wrote = wrote || (written.count(tag) && !same);
        continue;
      }
      EXPECT_TRUE(same) << tag << " changed: \"" << values.front() << "\" became \""
                        << (now == after[f].tags.end() ? "(none)" : now->second.front()) << "\"";
    }
    for (const auto& [tag, values] : after[f].tags) {
      if (before[f].tags.count(tag)) continue;
      wrote = wrote || written.count(tag);
      EXPECT_TRUE(written.count(tag) || kStamped.count(tag) || added.count(tag) ||
                  kWebpHeader.count(tag))
          << tag << " added: \"" << values.front() << "\"";
    }
    EXPECT_TRUE(wrote) << "none of the property's tags changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, ToolEveryPropertyTest, ::testing::ValuesIn(EveryPropertyCases()),
                         [](const ::testing::TestParamInfo<EveryPropertyCase>& info) {
                           return info.param.name;
                         });

}  // namespace
