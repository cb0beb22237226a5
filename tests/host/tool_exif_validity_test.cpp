// SPDX-License-Identifier: MIT
// A write that gives a file its first Exif, or its first Exif sub-directory,
// leaves the tags the standard requires there: ExifTool's validation finds
// nothing the file did not already have. A directory the file had is left
// as it was.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// The warnings of `exiftool -validate`: its first line is the verdict
// ("OK", "2 Warnings"), each line after it a warning.
std::set<std::string> ValidationWarnings(const fs::path& file) {
  const ProcessResult run = ExifTool({"-validate", "-warning", "-a", "-s3", file.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  if (!lines.empty()) lines.erase(lines.begin());
  return {lines.begin(), lines.end()};
}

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

}  // namespace
