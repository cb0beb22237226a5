// SPDX-License-Identifier: MIT
// The concord command on camera-shaped files as a camera and then an editor
// leave them (tests/data/camera_cases.py makes one per case): Exif dates at
// their offset tags, the copyright in the first image directory, IPTC with
// a matching or a stale digest, XMP with zones. ExifTool reads the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

const char* const kCopyright = "(c) 2024 Camera Owner";
const char* const kOldCopyright = "(c) 2019 Old Owner";
const char* const kNewCopyright = "(c) 2025 New Owner";
// The moment every camera file was taken: 09:30:15.420 at +02:00.
const long long kTaken = *Instant("2024-06-12T07:30:15Z");

class CameraFileTest : public GeneratedFileTest {
 protected:
  CameraFileTest() : GeneratedFileTest("camera_cases.py") {}
  // The case's file, as NAME.jpg or NAME.tif in the scratch directory.
  fs::path Camera(const std::string& name) { return Made(fs::path(name).stem().string(), name); }
};

std::string Shown(const std::vector<std::string>& args) {
  std::string out = "concord";
  for (const std::string& arg : args) out += " " + arg;
  return out;
}

std::optional<std::string> Tag(const std::map<std::string, std::string>& tags,
                               const std::string& name) {
  const auto it = tags.find(name);
  if (it == tags.end()) return std::nullopt;
  return it->second;
}

// --- dates at their offsets -------------------------------------------------

struct DateCase {
  const char* file;
  const char* offset;         // the file's offset tags, or null without them
  const char* exif_clock;     // DateTimeOriginal as the file stores it
  const char* modify_clock;   // ModifyDate (IFD0 DateTime) as the file stores it
  const char* read_original;  // `concord read`'s DateTimeOriginal
};

class CameraDateTest : public CameraFileTest, public ::testing::WithParamInterface<DateCase> {};

// The instant survives a write that does not touch the date: the clock stays
// at the file's offset, the offset tags stay, and none is made up for the
// dates the write leaves; the modification stamp is the computer's clock
// (UTC here) with its offset, in Exif as in XMP.
TEST_P(CameraDateTest, ReadsGiveTheInstantAndAWriteKeepsIt) {
  const DateCase& c = GetParam();
  const fs::path file = Camera(c.file);
  const auto read = ParseRead(Concord({"read", file.string()}).out);
  EXPECT_EQ(read.at("DateTimeOriginal"), c.read_original);
  EXPECT_EQ(Instant(read.at("CreateDate")), kTaken);
  EXPECT_EQ(Instant(read.at("ModifyDate")), Instant("2024-06-12T16:02:44Z"));
  // Through Exif, dates are the clock as stored, with its offset tag.
  const std::string zone = c.offset != nullptr ? c.offset : "";
  const auto exif = ParseRead(Concord({"read", "--form", "exif", file.string()}).out);
  EXPECT_EQ(exif.at("DateTimeOriginal"), c.exif_clock + zone);
  EXPECT_EQ(exif.at("CreateDate"), c.exif_clock + zone);
  EXPECT_EQ(exif.at("ModifyDate"), c.modify_clock + zone);

  const auto before = ExifToolTags(file);
  const ProcessResult write = Concord({"write", "Rating=5", file.string()});
  ASSERT_EQ(write.status, 0) << write.err;
  const auto after = ExifToolTags(file);
  for (const char* tag : {"Composite:SubSecDateTimeOriginal", "Composite:SubSecCreateDate"}) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(Tag(after, tag)) << tag;
    EXPECT_EQ(Tag(after, tag), Tag(before, tag));
    EXPECT_EQ(Instant(after.at(tag)), kTaken);
  }
  EXPECT_EQ(Tag(after, "ExifIFD:DateTimeOriginal"), c.exif_clock);
  EXPECT_EQ(Tag(after, "ExifIFD:SubSecTimeOriginal"), "420");
  const std::optional<std::string> offset =
      c.offset != nullptr ? std::optional<std::string>(c.offset) : std::nullopt;
  for (const char* tag : {"ExifIFD:OffsetTimeOriginal", "ExifIFD:OffsetTimeDigitized"}) {
    EXPECT_EQ(Tag(after, tag), offset) << tag;
  }
  // The other forms name the same instant; the modification stamp is one
  // clock and zone in Exif (with its offset tag) and XMP.
  EXPECT_EQ(Instant(after.at("XMP-photoshop:DateCreated")), kTaken);
  EXPECT_EQ(Instant(after.at("XMP-xmp:CreateDate")), kTaken);
  EXPECT_FALSE(Tag(after, "XMP-photoshop:CreateDate"));
  EXPECT_EQ(Instant(after.at("IPTC:DateCreated") + " " + after.at("IPTC:TimeCreated")), kTaken);
  EXPECT_EQ(Tag(after, "ExifIFD:OffsetTime"), "+00:00");
  // The same clock in both forms.
  EXPECT_EQ(after.at("IFD0:ModifyDate"), after.at("XMP-xmp:ModifyDate").substr(0, 19));
  EXPECT_EQ(Instant(after.at("IFD0:ModifyDate") + after.at("ExifIFD:OffsetTime")),
            Instant(after.at("XMP-xmp:ModifyDate")));
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CameraDateTest,
    ::testing::Values(DateCase{"camera.jpg", "+02:00", "2024:06:12 09:30:15", "2024:06:12 18:02:44",
                               "2024-06-12T09:30:15.420+02:00"},
                      DateCase{"camera.tif", "+02:00", "2024:06:12 09:30:15", "2024:06:12 18:02:44",
                               "2024-06-12T09:30:15.420+02:00"},
                      // Without offset tags the Exif clock names no zone, and is shown
                      // without one (compared with the other forms, it counts as UTC).
                      DateCase{"no_offsets.jpg", nullptr, "2024:06:12 07:30:15",
                               "2024:06:12 16:02:44", "2024-06-12T07:30:15.420"}),
    [](const ::testing::TestParamInfo<DateCase>& info) {
      std::string name = info.param.file;
      for (char& c : name) {
        if (c == '.') c = '_';
      }
      return name;
    });

// --- check ----------------------------------------------------------------------

// check compares dates by instant with the offsets applied, counts a form
// the file has but that lacks the value as a disagreement, and takes the
// first directory's copyright as the Exif one. The camera's and the editor's dates
// (XMP photoshop:DateCreated and xmp:CreateDate) agree with Exif and IPTC.
TEST_F(CameraFileTest, CheckNamesEveryFormThatDisagreesOrLacksTheValue) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;  // after "FILE: "; none: every form agrees
  };
  const Case cases[] = {
      {"camera.jpg", {}},
      {"camera.tif", {}},
      // A clock without offset tags counts as UTC, as the other forms say.
      {"no_offsets.jpg", {}},
      // One offset names another instant, the other is no offset (so the
      // clock names no zone and counts as UTC).
      {"odd_offsets.jpg",
       {"DateTimeOriginal: forms disagree: XMP \"2024-06-12T09:30:15.420+02:00\", Exif "
        "\"2024-06-12T09:30:15.420+03:00\", IPTC \"2024-06-12T09:30:15+02:00\"",
        "CreateDate: forms disagree: XMP \"2024-06-12T09:30:15.420+02:00\", Exif "
        "\"2024-06-12T09:30:15.420\", IPTC \"2024-06-12T09:30:15+02:00\""}},
      {"ifd0_only.jpg",
       {std::string("Copyright: forms disagree: Exif \"") + kCopyright +
        "\", XMP (none), IPTC (none)"}},
      // Another program changed the first directory's copyright; the Exif
      // sub-directory's copy an earlier writer left is not the Exif form.
      {"ifd0_differs.jpg",
       {std::string("Copyright: forms disagree: XMP \"") + kCopyright + "\", Exif \"" +
        kOldCopyright + "\", IPTC \"" + kCopyright + "\""}},
      {"stale_country.tif",
       {"Country: forms disagree: IPTC \"France\", XMP (none)",
        "IPTC digest differs: the IPTC data was changed by another program since the digest "
        "was written"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = Camera(c.file);
    const ProcessResult run = Concord({"check", file.string()});
    std::vector<std::string> expected;
    for (const std::string& line : c.lines) expected.push_back(file.string() + ": " + line);
    if (c.lines.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      expected.push_back(file.string() + ": all forms agree; IPTC digest matches");
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
    }
    EXPECT_EQ(Lines(run.out), expected) << run.out;
  }
  const fs::path file = Camera("ifd0_only.jpg");
  const ProcessResult json = Concord({"check", "--json", file.string()});
  EXPECT_NE(json.out.find(std::string("\"Copyright\": {\n      \"Exif\": \"") + kCopyright +
                          "\",\n      \"XMP\": null,\n      \"IPTC\": null\n    }"),
            std::string::npos)
      << json.out;
}

TEST_F(CameraFileTest, ReadAndCheckSayWhereTheCopyrightComesFrom) {
  const fs::path file = Camera("ifd0_only.jpg");
  const std::string note = file.string() + ": Copyright from Exif: the only form that holds it";
  for (const char* command : {"read", "check"}) {
    SCOPED_TRACE(command);
    const ProcessResult run = Concord({command, "-v", file.string()});
    const std::vector<std::string> notes = Lines(run.err);
    EXPECT_NE(std::find(notes.begin(), notes.end(), note), notes.end()) << run.err;
  }
  for (const char* form : {"xmp", "exif", "iptc"}) {
    SCOPED_TRACE(form);
    const ProcessResult read = Concord({"read", "--form", form, file.string()});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(ParseRead(read.out).at("Copyright"), kCopyright);
  }
}

// --- what the commands leave for other programs ----------------------------------

struct ResultCase {
  const char* what;
  const char* file;
  std::vector<std::vector<std::string>> commands;  // the file is appended to each
  // ExifTool tags and what they hold afterwards; null: the file has no such tag.
  std::vector<std::pair<const char*, const char*>> tags;
  const char* copyright;  // what `concord read` shows, or null for none
  bool check_agrees;
};

class CameraResultTest : public CameraFileTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(CameraResultTest, OtherProgramsReadWhatConcordShows) {
  const ResultCase& c = GetParam();
  const fs::path file = Camera(c.file);
  for (std::vector<std::string> args : c.commands) {
    args.push_back(file.string());
    const ProcessResult run = Concord(args);
    ASSERT_EQ(run.status, 0) << Shown(args) << "\n" << run.err;
  }
  const auto tags = ExifToolTags(file);
  for (const auto& [tag, value] : c.tags) {
    EXPECT_EQ(Tag(tags, tag), value != nullptr ? std::optional<std::string>(value) : std::nullopt)
        << tag;
  }
  if (Tag(tags, "IPTC:CopyrightNotice") || Tag(tags, "IPTC:Country-PrimaryLocationName")) {
    EXPECT_EQ(Tag(tags, "Photoshop:IPTCDigest"), Tag(tags, "File:CurrentIPTCDigest"));
  }
  const auto read = ParseRead(Concord({"read", file.string()}).out);
  EXPECT_EQ(
      read.count("Copyright") ? std::optional<std::string>(read.at("Copyright")) : std::nullopt,
      c.copyright != nullptr ? std::optional<std::string>(c.copyright) : std::nullopt);
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status == 0, c.check_agrees) << check.out;
}

const std::vector<std::vector<std::string>> kWriteNew = {{"write", "Copyright=(c) 2025 New Owner"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraResultTest,
    ::testing::Values(
        ResultCase{"the_first_directorys_copyright_is_shown_when_it_is_the_only_one",
                   "ifd0_only.jpg",
                   {},
                   {{"IFD0:Copyright", kCopyright}, {"ExifIFD:Copyright", nullptr}},
                   kCopyright,
                   false},
        // A disagreement the file already had is left to sync.
        ResultCase{"another_write_leaves_it_as_it_is",
                   "ifd0_only.jpg",
                   {{"write", "Rating=5"}},
                   {{"IFD0:Copyright", kCopyright},
                    {"ExifIFD:Copyright", nullptr},
                    {"XMP-dc:Rights", nullptr}},
                   kCopyright,
                   false},
        ResultCase{"sync_gives_it_to_every_form",
                   "ifd0_only.jpg",
                   {{"sync"}},
                   {{"IFD0:Copyright", kCopyright},
                    {"ExifIFD:Copyright", nullptr},
                    {"XMP-dc:Rights", kCopyright},
                    {"IPTC:CopyrightNotice", kCopyright}},
                   kCopyright,
                   true},
        // The first directory's copyright, which another program changed,
        // is the Exif form: sync gives it to the others, and the earlier
        // copy in the Exif sub-directory goes.
        ResultCase{"sync_brings_the_other_forms_to_the_first_directorys_copyright",
                   "ifd0_differs.tif",
                   {{"sync"}},
                   {{"IFD0:Copyright", kOldCopyright},
                    {"ExifIFD:Copyright", nullptr},
                    {"XMP-dc:Rights", kOldCopyright}},
                   kOldCopyright,
                   true},
        ResultCase{"a_write_changes_the_first_directorys_copyright",
                   "camera.jpg",
                   kWriteNew,
                   {{"IFD0:Copyright", kNewCopyright},
                    {"ExifIFD:Copyright", nullptr},
                    {"XMP-dc:Rights", kNewCopyright},
                    {"IPTC:CopyrightNotice", kNewCopyright}},
                   kNewCopyright,
                   true},
        ResultCase{"a_write_through_iptc_too",
                   "camera.tif",
                   {{"write", "--form", "iptc", "Copyright=(c) 2025 New Owner"}},
                   {{"IFD0:Copyright", kNewCopyright}, {"IPTC:CopyrightNotice", kNewCopyright}},
                   kNewCopyright,
                   true},
        ResultCase{"a_write_leaves_one_copy",
                   "both_copyrights.jpg",
                   kWriteNew,
                   {{"IFD0:Copyright", kNewCopyright}, {"ExifIFD:Copyright", nullptr}},
                   kNewCopyright,
                   true},
        // An earlier writer's copyright in the Exif sub-directory reads,
        // and moves to the first directory with the next write.
        ResultCase{"an_earlier_exif_copyright_reads",
                   "exif_copyright.jpg",
                   {},
                   {{"IFD0:Copyright", nullptr}, {"ExifIFD:Copyright", kCopyright}},
                   kCopyright,
                   true},
        ResultCase{"an_earlier_exif_copyright_moves_with_any_write",
                   "exif_copyright.jpg",
                   {{"write", "Rating=2"}},
                   {{"IFD0:Copyright", kCopyright}, {"ExifIFD:Copyright", nullptr}},
                   kCopyright,
                   true},
        ResultCase{"a_write_of_it_moves_it",
                   "exif_copyright.jpg",
                   kWriteNew,
                   {{"IFD0:Copyright", kNewCopyright}, {"ExifIFD:Copyright", nullptr}},
                   kNewCopyright,
                   true},
        ResultCase{"a_removal_takes_every_copy",
                   "camera.jpg",
                   {{"remove", "Copyright"}},
                   {{"IFD0:Copyright", nullptr},
                    {"ExifIFD:Copyright", nullptr},
                    {"XMP-dc:Rights", nullptr},
                    {"IPTC:CopyrightNotice", nullptr}},
                   nullptr,
                   true},
        ResultCase{"a_removal_takes_the_only_copy",
                   "ifd0_only.tif",
                   {{"remove", "Copyright"}},
                   {{"IFD0:Copyright", nullptr}},
                   nullptr,
                   true},
        // Another program added the country to IPTC alone: the write first
        // brings it into XMP, which programs that read XMP only see.
        ResultCase{"a_value_only_iptc_holds_reaches_xmp",
                   "stale_country.jpg",
                   {{"write", "Rating=5"}},
                   {{"XMP-photoshop:Country", "France"},
                    {"IPTC:Country-PrimaryLocationName", "France"},
                    {"XMP-xmp:Rating", "5"}},
                   kCopyright,
                   true},
        ResultCase{"in_a_tiff_too",
                   "stale_country.tif",
                   {{"write", "Rating=5"}},
                   {{"XMP-photoshop:Country", "France"}},
                   kCopyright,
                   true}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.what); });

// --dry-run and "unchanged" see the first directory's copyright as the
// Exif form: a write changes it, a sync brings the other forms to it.
TEST_F(CameraFileTest, TheFirstDirectoryCopyDecidesWhetherAFileChanges) {
  const std::pair<std::vector<std::string>, std::string> commands[] = {
      {{"write", std::string("Copyright=") + kCopyright},
       std::string("  Copyright: Exif \"") + kOldCopyright + "\" -> \"" + kCopyright + "\"\n"},
      {{"sync"},
       std::string("  Copyright: XMP \"") + kCopyright + "\" -> \"" + kOldCopyright +
           "\"; IPTC \"" + kCopyright + "\" -> \"" + kOldCopyright + "\"\n"}};
  for (const auto& [command, line] : commands) {
    SCOPED_TRACE(Shown(command));
    const fs::path file = Camera("ifd0_differs.jpg");
    const std::string original = ReadBytes(file);
    std::vector<std::string> args = command;
    args.insert(args.begin() + 1, "--dry-run");
    args.push_back(file.string());
    const ProcessResult dry = Concord(args);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find(line), std::string::npos) << dry.out;
    EXPECT_EQ(ReadBytes(file), original);

    args.erase(args.begin() + 1);
    const ProcessResult real = Concord(args);
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(real.out.find("unchanged"), std::string::npos) << real.out;
    EXPECT_NE(ReadBytes(file), original);
    const ProcessResult again = Concord(args);
    EXPECT_NE(again.out.find("unchanged"), std::string::npos) << again.out;
  }
}

// Editors keep a copy of the orientation in XMP (tiff:Orientation): a
// write or removal takes it along, check reports a copy another program
// changed, and sync sets it back to the Exif tag. No copy is made up.
TEST_F(CameraFileTest, TheXmpCopyOfTheOrientationFollowsTheExifTag) {
  const fs::path file = Camera("camera.jpg");
  const auto set_xmp_copy = [&](const char* value) {
    return ExifTool({"-q", "-n", "-overwrite_original",
                     std::string("-XMP-tiff:Orientation=") + value, file.string()})
        .status;
  };
  ASSERT_EQ(set_xmp_copy("1"), 0);
  ASSERT_EQ(Tag(ExifToolTags(file), "IFD0:Orientation"), "1");
  ASSERT_EQ(Concord({"write", "Orientation=6", file.string()}).status, 0);
  auto tags = ExifToolTags(file);
  EXPECT_EQ(Tag(tags, "IFD0:Orientation"), "6");
  EXPECT_EQ(Tag(tags, "XMP-tiff:Orientation"), "6");

  ASSERT_EQ(set_xmp_copy("3"), 0);
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("Orientation: forms disagree: Exif \"6\", XMP \"3\""), std::string::npos)
      << check.out;
  ASSERT_EQ(Concord({"sync", file.string()}).status, 0);
  EXPECT_EQ(Tag(ExifToolTags(file), "XMP-tiff:Orientation"), "6");
  EXPECT_EQ(Concord({"check", file.string()}).status, 0);

  ASSERT_EQ(Concord({"remove", "Orientation", file.string()}).status, 0);
  tags = ExifToolTags(file);
  EXPECT_FALSE(Tag(tags, "IFD0:Orientation"));
  EXPECT_FALSE(Tag(tags, "XMP-tiff:Orientation"));
  ASSERT_EQ(Concord({"write", "Orientation=8", file.string()}).status, 0);
  tags = ExifToolTags(file);
  EXPECT_EQ(Tag(tags, "IFD0:Orientation"), "8");
  EXPECT_FALSE(Tag(tags, "XMP-tiff:Orientation"));
}

// The position editors copy into XMP goes with the Exif GPS directory: a
// write sets it, a removal removes it, and a file without one gets none.
TEST_F(CameraFileTest, TheXmpCopyOfThePositionFollowsTheGpsDirectory) {
  const fs::path file = Camera("camera.jpg");
  ASSERT_EQ(ExifTool({"-q", "-n", "-overwrite_original", "-XMP-exif:GPSLatitude=10.5",
                      "-XMP-exif:GPSLongitude=20.25", file.string()})
                .status,
            0);
  ASSERT_EQ(Concord({"write", "LocationCreated=-33.8567, 151.2153, 12.5", file.string()}).status,
            0);
  auto tags = ExifToolTags(file);  // -n: signed decimal degrees
  EXPECT_EQ(Tag(tags, "XMP-exif:GPSLatitude"), "-33.8567");
  EXPECT_EQ(Tag(tags, "XMP-exif:GPSLongitude"), "151.2153");
  EXPECT_EQ(Tag(tags, "XMP-exif:GPSAltitude"), "12.5");
  EXPECT_EQ(Tag(tags, "XMP-exif:GPSAltitudeRef"), "0");
  EXPECT_EQ(Tag(tags, "GPS:GPSLatitude"), "33.8567");
  EXPECT_EQ(Tag(tags, "GPS:GPSLatitudeRef"), "S");

  // Without an altitude, the copy's altitude goes with the Exif one.
  ASSERT_EQ(Concord({"write", "LocationCreated=48.8584, 2.2945", file.string()}).status, 0);
  tags = ExifToolTags(file);
  EXPECT_EQ(Tag(tags, "XMP-exif:GPSLatitude"), "48.8584");
  EXPECT_FALSE(Tag(tags, "XMP-exif:GPSAltitude"));

  ASSERT_EQ(Concord({"remove", "LocationCreated", file.string()}).status, 0);
  tags = ExifToolTags(file);
  EXPECT_FALSE(Tag(tags, "GPS:GPSLatitude"));
  EXPECT_FALSE(Tag(tags, "XMP-exif:GPSLatitude"));
  EXPECT_FALSE(Tag(tags, "XMP-exif:GPSLongitude"));

  ASSERT_EQ(Concord({"write", "LocationCreated=1.5, 2.5", file.string()}).status, 0);
  tags = ExifToolTags(file);
  EXPECT_EQ(Tag(tags, "GPS:GPSLatitude"), "1.5");
  EXPECT_FALSE(Tag(tags, "XMP-exif:GPSLatitude"));
}

}  // namespace
