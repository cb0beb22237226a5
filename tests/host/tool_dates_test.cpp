// SPDX-License-Identifier: MIT
// Dates written through the concord command and through the files library,
// then read back by concord and by ExifTool (where it is installed): the
// clock and the zone the value was given in, in every form (the Exif clock
// with its offset tag, XMP photoshop:DateCreated and xmp:CreateDate, the
// IPTC date and time). Files ExifTool wrote agree in check; a file an
// earlier concord wrote is read as before and moved to the standard XMP
// names by its next change; the modification stamp is the computer's clock
// with its offset. The files come from tests/data/date_files.py.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "concord/files.h"
#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

std::optional<std::string> Tag(const std::map<std::string, std::string>& tags, const char* name) {
  const auto it = tags.find(name);
  if (it == tags.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Maybe(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// Where one date lives, as ExifTool names the tags (-G1).
struct DateTags {
  const char* property;
  const char* exif;
  const char* offset;
  const char* fraction;
  const char* xmp;
  const char* iptc_date;  // null: the date has no IPTC form
  const char* iptc_time;
};

const DateTags kTaken = {"DateTimeOriginal",
                         "ExifIFD:DateTimeOriginal",
                         "ExifIFD:OffsetTimeOriginal",
                         "ExifIFD:SubSecTimeOriginal",
                         "XMP-photoshop:DateCreated",
                         "IPTC:DateCreated",
                         "IPTC:TimeCreated"};
const DateTags kDigitised = {"CreateDate",
                             "ExifIFD:CreateDate",
                             "ExifIFD:OffsetTimeDigitized",
                             "ExifIFD:SubSecTimeDigitized",
                             "XMP-xmp:CreateDate",
                             "IPTC:DigitalCreationDate",
                             "IPTC:DigitalCreationTime"};
const DateTags kModified = {"ModifyDate",
                            "IFD0:ModifyDate",
                            "ExifIFD:OffsetTime",
                            "ExifIFD:SubSecTime",
                            "XMP-xmp:ModifyDate",
                            nullptr,
                            nullptr};

// The cases' JPEGs from date_files.py.
class DateFileTest : public GeneratedFileTest {
 protected:
  DateFileTest() : GeneratedFileTest("date_files.py") {}
};

// How a value reaches the file.
enum class Through { kCommand, kFilesLibrary };

// Writes NAME=VALUE and saves; whether the file changed.
bool WriteValue(Through through, const fs::path& file, const std::string& name,
                const std::string& value) {
  if (through == Through::kCommand) {
    const ProcessResult run = Concord({"write", name + "=" + value, file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out.find(": written") != std::string::npos;
  }
  concord_error err{};
  concord_file* photo = concord_open(file.c_str(), 0, &err);
  EXPECT_NE(photo, nullptr) << err.message;
  if (photo == nullptr) return false;
  EXPECT_EQ(concord_set(photo, name.c_str(), value.c_str(), &err), CONCORD_OK) << err.message;
  const bool changed = concord_changed(photo) == 1;
  EXPECT_EQ(concord_save(photo, &err), CONCORD_OK) << err.message;
  concord_close(photo);
  return changed;
}

const char* ThroughName(Through through) {
  return through == Through::kCommand ? "command" : "files_library";
}

// --- a date written, then read back -------------------------------------------

struct DateWrite {
  const char* name;
  const char* file;  // the case of date_files.py
  const DateTags* date;
  const char* before;  // a value written first, or null
  const char* value;   // as a user gives it
  const char* read;    // what `concord read` shows
  // What ExifTool finds: the Exif clock, its offset tag (null: none), the
  // fraction, the XMP date, the IPTC date and time.
  const char* exif;
  const char* offset;
  const char* fraction;
  const char* xmp;
  const char* iptc_date;
  const char* iptc_time;
};

const DateWrite kDateWrites[] = {
    {"zone_east", "plain", &kTaken, nullptr, "2027-01-04T10:00:00+09:00",
     "2027-01-04T10:00:00+09:00", "2027:01:04 10:00:00", "+09:00", "000",
     "2027:01:04 10:00:00+09:00", "2027:01:04", "10:00:00+09:00"},
    // In the evening five hours west it is the next day in UTC; every form
    // keeps the day the value names.
    {"zone_west_in_exiftools_syntax", "plain", &kTaken, nullptr, "2027:01:04 22:30:00-05:00",
     "2027-01-04T22:30:00-05:00", "2027:01:04 22:30:00", "-05:00", "000",
     "2027:01:04 22:30:00-05:00", "2027:01:04", "22:30:00-05:00"},
    {"fraction_in_exiftools_syntax", "plain", &kDigitised, nullptr, "2009:10:25 15:13:44.567-04:00",
     "2009-10-25T15:13:44.567-04:00", "2009:10:25 15:13:44", "-04:00", "567",
     "2009:10:25 15:13:44.567-04:00", "2009:10:25", "15:13:44-04:00"},
    {"iso_with_a_blank_and_a_fraction", "plain", &kTaken, nullptr, "2027-01-04 10:00:00.25+05:30",
     "2027-01-04T10:00:00.250+05:30", "2027:01:04 10:00:00", "+05:30", "250",
     "2027:01:04 10:00:00.250+05:30", "2027:01:04", "10:00:00+05:30"},
    {"utc", "zones", &kDigitised, nullptr, "2027-01-04T10:00:00Z", "2027-01-04T10:00:00Z",
     "2027:01:04 10:00:00", "+00:00", "000", "2027:01:04 10:00:00Z", "2027:01:04",
     "10:00:00+00:00"},
    // A value without a zone keeps its clock everywhere; the offset tag the
    // file had goes, and IPTC, whose time always has a zone, says +00:00.
    {"no_zone", "zones", &kTaken, nullptr, "2027:01:04 10:00:00", "2027-01-04T10:00:00",
     "2027:01:04 10:00:00", nullptr, "000", "2027:01:04 10:00:00", "2027:01:04", "10:00:00+00:00"},
    {"a_date_alone", "zones", &kTaken, nullptr, "2027-01-04", "2027-01-04T00:00:00",
     "2027:01:04 00:00:00", nullptr, "000", "2027:01:04 00:00:00", "2027:01:04", "00:00:00+00:00"},
    // The same instant in another zone is another value: every form takes
    // the new clock, zone and day.
    {"the_zone_corrected_across_midnight", "zones", &kTaken, "2027-01-04T10:00:00+09:00",
     "2027-01-03T20:00:00-05:00", "2027-01-03T20:00:00-05:00", "2027:01:03 20:00:00", "-05:00",
     "000", "2027:01:03 20:00:00-05:00", "2027:01:03", "20:00:00-05:00"},
    // The value given wins over the stamp of the save.
    {"the_modification_date_given", "zones", &kModified, nullptr, "2027-01-04T10:00:00-08:00",
     "2027-01-04T10:00:00-08:00", "2027:01:04 10:00:00", "-08:00", "000",
     "2027:01:04 10:00:00-08:00", nullptr, nullptr},
};

class DateWriteTest : public DateFileTest,
                      public ::testing::WithParamInterface<std::tuple<DateWrite, Through>> {};

TEST_P(DateWriteTest, EveryFormKeepsTheClockAndZoneGiven) {
  const auto& [c, through] = GetParam();
  const DateTags& date = *c.date;
  const fs::path file = Made(c.file, "photo.jpg");
  if (c.before != nullptr) {
    ASSERT_TRUE(WriteValue(through, file, date.property, c.before));
  }
  EXPECT_TRUE(WriteValue(through, file, date.property, c.value)) << "reported unchanged";

  const auto read = ParseRead(Concord({"read", file.string()}).out);
  EXPECT_EQ(read.at(date.property), c.read);
  // Through Exif: the clock as stored, with its offset tag.
  const auto exif = ParseRead(Concord({"read", "--form", "exif", file.string()}).out);
  EXPECT_EQ(exif.at(date.property), std::string(c.exif) + (c.offset ? c.offset : ""));
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  // Given again, it changes nothing.
  EXPECT_FALSE(WriteValue(through, file, date.property, c.value));

  if (!ExifToolInstalled()) return;
  const auto tags = ExifToolTags(file);
  EXPECT_EQ(Tag(tags, date.exif), c.exif);
  EXPECT_EQ(Tag(tags, date.offset), Maybe(c.offset));
  EXPECT_EQ(Tag(tags, date.fraction), c.fraction);
  EXPECT_EQ(Tag(tags, date.xmp), c.xmp);
  if (date.iptc_date != nullptr) {
    EXPECT_EQ(Tag(tags, date.iptc_date), c.iptc_date);
    EXPECT_EQ(Tag(tags, date.iptc_time), c.iptc_time);
  }
  EXPECT_FALSE(Tag(tags, "XMP-photoshop:CreateDate")) << "a name no other program reads";
}

INSTANTIATE_TEST_SUITE_P(Writes, DateWriteTest,
                         ::testing::Combine(::testing::ValuesIn(kDateWrites),
                                            ::testing::Values(Through::kCommand,
                                                              Through::kFilesLibrary)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_through_" +
                                  ThroughName(std::get<1>(info.param));
                         });

// --- what an earlier concord wrote -----------------------------------------------

class EarlierConcordTest : public DateFileTest, public ::testing::WithParamInterface<Through> {};

// Its XMP dates are read where it put them (the date taken in
// photoshop:CreateDate, the date digitised in photoshop:DateCreated), and
// its Exif clocks without offset tags as before (compared as UTC); the next
// change moves the XMP dates to the standard names, and nothing else about
// them changes.
TEST_P(EarlierConcordTest, ItsDatesAreReadAsBeforeAndMovedByTheNextChange) {
  const fs::path file = Made("earlier_concord", "earlier.jpg");
  ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  auto read = ParseRead(Concord({"read", file.string()}).out);
  EXPECT_EQ(read.at("DateTimeOriginal"), "2024-06-12T07:30:15");
  EXPECT_EQ(read.at("CreateDate"), "2024-06-12T07:30:16");

  ASSERT_TRUE(WriteValue(GetParam(), file, "Rating", "5"));
  check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  read = ParseRead(Concord({"read", file.string()}).out);
  EXPECT_EQ(read.at("DateTimeOriginal"), "2024-06-12T07:30:15");
  EXPECT_EQ(read.at("CreateDate"), "2024-06-12T07:30:16");
  EXPECT_NE(Concord({"sync", file.string()}).out.find("unchanged"), std::string::npos);

  if (!ExifToolInstalled()) return;
  const auto tags = ExifToolTags(file);
  EXPECT_EQ(Tag(tags, "XMP-photoshop:DateCreated"), "2024:06:12 09:30:15+02:00");
  EXPECT_EQ(Tag(tags, "XMP-xmp:CreateDate"), "2024:06:12 09:30:16+02:00");
  EXPECT_FALSE(Tag(tags, "XMP-photoshop:CreateDate"));
  EXPECT_EQ(Tag(tags, "ExifIFD:DateTimeOriginal"), "2024:06:12 07:30:15");
  EXPECT_FALSE(Tag(tags, "ExifIFD:OffsetTimeOriginal")) << "no zone is made up for a clock";
  EXPECT_EQ(Tag(tags, "IPTC:TimeCreated"), "09:30:15+02:00");
}

INSTANTIATE_TEST_SUITE_P(Changes, EarlierConcordTest,
                         ::testing::Values(Through::kCommand, Through::kFilesLibrary),
                         [](const auto& info) { return std::string(ThroughName(info.param)); });

// A sync alone moves them too, and says so; a dry run only shows it.
TEST_F(DateFileTest, SyncMovesAnEarlierConcordsXmpDates) {
  const fs::path file = Made("earlier_concord", "earlier.jpg");
  const std::string before = ReadBytes(file);
  const ProcessResult dry = Concord({"sync", "--dry-run", file.string()});
  EXPECT_NE(dry.out.find("XMP: the dates taken and digitised moved"), std::string::npos) << dry.out;
  EXPECT_EQ(ReadBytes(file), before);
  const ProcessResult sync = Concord({"sync", file.string()});
  ASSERT_EQ(sync.status, 0) << sync.err;
  EXPECT_NE(sync.out.find("XMP dates moved to photoshop:DateCreated and xmp:CreateDate"),
            std::string::npos)
      << sync.out;
  EXPECT_NE(Concord({"sync", file.string()}).out.find("unchanged"), std::string::npos);
}

// --- files other programs wrote ---------------------------------------------------

struct WrittenElsewhere {
  const char* name;
  std::vector<std::string> exiftool;  // ExifTool's arguments before the file
  const char* taken;                  // `concord read`'s DateTimeOriginal
  const char* digitised;              // and CreateDate
};

// Each date in every form ExifTool writes it to, as one value (and the IPTC
// digest made anew, as ExifTool does when asked).
const WrittenElsewhere kWrittenElsewhere[] = {
    {"each_tag_named",
     {"-EXIF:DateTimeOriginal=2027:01:04 10:00:00", "-EXIF:OffsetTimeOriginal=+09:00",
      "-XMP-photoshop:DateCreated=2027:01:04 10:00:00+09:00", "-IPTC:DateCreated=2027:01:04",
      "-IPTC:TimeCreated=10:00:00+09:00", "-EXIF:CreateDate=2027:01:03 20:00:05",
      "-EXIF:OffsetTimeDigitized=-05:00", "-XMP-xmp:CreateDate=2027:01:03 20:00:05-05:00",
      "-IPTC:DigitalCreationDate=2027:01:03", "-IPTC:DigitalCreationTime=20:00:05-05:00",
      "-Photoshop:IPTCDigest=new"},
     "2027-01-04T10:00:00+09:00",
     "2027-01-03T20:00:05-05:00"},
    {"through_the_mwg_tags",
     {"-use", "MWG", "-MWG:DateTimeOriginal=2009:10:25 15:13:44.567-04:00",
      "-MWG:CreateDate=2009:10:25 15:14:00-04:00", "-MWG:ModifyDate=2009:10:25 16:00:00-04:00",
      "-Photoshop:IPTCDigest=new"},
     "2009-10-25T15:13:44.567-04:00",
     "2009-10-25T15:14:00-04:00"},
    // Without zones: the clocks alone (IPTC gets the computer's zone, UTC
    // here, from ExifTool).
    {"without_zones",
     {"-EXIF:DateTimeOriginal=2027:01:04 10:00:00",
      "-XMP-photoshop:DateCreated=2027:01:04 10:00:00", "-IPTC:DateCreated=2027:01:04",
      "-IPTC:TimeCreated=10:00:00", "-EXIF:CreateDate=2027:01:04 10:00:05",
      "-XMP-xmp:CreateDate=2027:01:04 10:00:05", "-IPTC:DigitalCreationDate=2027:01:04",
      "-IPTC:DigitalCreationTime=10:00:05", "-Photoshop:IPTCDigest=new"},
     "2027-01-04T10:00:00",
     "2027-01-04T10:00:05"},
};

class WrittenElsewhereTest : public DateFileTest,
                             public ::testing::WithParamInterface<WrittenElsewhere> {};

TEST_P(WrittenElsewhereTest, CheckAgreesAndSyncLeavesItAlone) {
  if (!ExifToolInstalled()) GTEST_SKIP() << "ExifTool is not installed";
  const WrittenElsewhere& c = GetParam();
  const fs::path file = Made("plain", "elsewhere.jpg");
  std::vector<std::string> args = {"-q", "-overwrite_original"};
  args.insert(args.end(), c.exiftool.begin(), c.exiftool.end());
  args.push_back(file.string());
  const ProcessResult wrote = ExifTool(args);
  ASSERT_EQ(wrote.status, 0) << wrote.err;

  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, file.string() + ": all forms agree; IPTC digest matches\n");
  const auto read = ParseRead(Concord({"read", file.string()}).out);
  EXPECT_EQ(read.at("DateTimeOriginal"), c.taken);
  EXPECT_EQ(read.at("CreateDate"), c.digitised);
  const std::string before = ReadBytes(file);
  const ProcessResult sync = Concord({"sync", file.string()});
  EXPECT_NE(sync.out.find("unchanged"), std::string::npos) << sync.out;
  EXPECT_EQ(ReadBytes(file), before);
}

INSTANTIATE_TEST_SUITE_P(ExifTool, WrittenElsewhereTest, ::testing::ValuesIn(kWrittenElsewhere),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the modification stamp ------------------------------------------------------

// Every save stamps the modification date with the computer's clock and its
// offset (the standard zone), the same in Exif (the date tag with OffsetTime)
// as in XMP.
TEST_F(DateFileTest, TheStampIsTheComputersClockWithItsOffsetInEveryForm) {
  struct Zone {
    const char* tz;  // POSIX: the offset counts west
    const char* offset;
  } zones[] = {{"XST-9", "+09:00"}, {"XST+5", "-05:00"}, {"XST+0", "+00:00"}};
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.tz);
    const fs::path file = Made("zones", std::string("stamp") + zone.offset + ".jpg");
    const ProcessResult run = Spawn(
        {"env", std::string("TZ=") + zone.tz, kTool, "write", "Rating=5", file.string()}, OnPath());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto exif = ParseRead(Concord({"read", "--form", "exif", file.string()}).out);
    const std::string stamp = exif.at("ModifyDate");
    EXPECT_EQ(stamp.substr(stamp.size() - 6), zone.offset) << stamp;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::optional<long long> stamped = Instant(stamp);
    ASSERT_TRUE(stamped) << stamp;
    EXPECT_LE(std::abs(*stamped - now), 120) << stamp;
    if (!ExifToolInstalled()) continue;
    const auto tags = ExifToolTags(file);
    EXPECT_EQ(Tag(tags, "ExifIFD:OffsetTime"), zone.offset);
    const std::string xmp = tags.at("XMP-xmp:ModifyDate");
    EXPECT_EQ(xmp.substr(0, 19), tags.at("IFD0:ModifyDate")) << xmp;
    EXPECT_EQ(Instant(xmp), stamped) << xmp;
    // The dates the write left alone keep their clocks and offset tags.
    EXPECT_EQ(Tag(tags, "ExifIFD:DateTimeOriginal"), "2024:06:12 09:30:15");
    EXPECT_EQ(Tag(tags, "ExifIFD:OffsetTimeOriginal"), "+02:00");
  }
}

// --- values refused --------------------------------------------------------------

// A date the forms cannot take is refused before the file is touched, with
// the property's name and an example, by the files library as by the
// command (whose refusals tool_conventions_test.cpp lists).
TEST_F(DateFileTest, TheFilesLibraryRefusesABadDateBeforeTheFileIsTouched) {
  const fs::path file = Made("zones", "refused.jpg");
  const std::string before = ReadBytes(file);
  const struct {
    const char* value;
    const char* says;
  } refusals[] = {
      {"2024-06-12T09:30:15.1234567890Z", "DateTimeOriginal: the fraction of a second of"},
      {"2024:06:12 09:30:15+15:00", "is not one from -12:00 to +14:00, as in"},
      {"12/06/2024", "DateTimeOriginal wants a date such as 2010-01-31T10:15:30+02:00"},
  };
  concord_error err{};
  concord_file* photo = concord_open(file.c_str(), 0, &err);
  ASSERT_NE(photo, nullptr) << err.message;
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.value);
    EXPECT_EQ(concord_set(photo, "DateTimeOriginal", refusal.value, &err), CONCORD_ERR_ARGUMENT);
    EXPECT_NE(std::string(err.message).find(refusal.says), std::string::npos) << err.message;
  }
  EXPECT_EQ(concord_changed(photo), 0);
  EXPECT_EQ(concord_save(photo, &err), CONCORD_OK) << err.message;
  concord_close(photo);
  EXPECT_EQ(ReadBytes(file), before);
}

}  // namespace
