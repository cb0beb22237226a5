// SPDX-License-Identifier: MIT
// The concord command on real files, as a user runs it: the built binary is
// started with fixed argument vectors (never through a shell), and what it
// wrote is read back through the tool itself and through ExifTool as an
// independent reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// --- usage and help ---------------------------------------------------------

TEST_F(ToolTest, UsageErrorsExitTwoWithOneLine) {
  // Each inner list is one argument vector without the program's own name, so the first, empty one
  // runs the command with no arguments at all. The value rows are refused for their form alone,
  // with the same exit status as an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"--frobnicate"},
      {"read"},
      {"read", "--form", "png", "x.jpg"},
      {"read", "--form"},
      {"read", "--jobs", "0", "x.jpg"},
      {"read", "--jobs", "many", "x.jpg"},
      {"read", "--bogus", "x.jpg"},
      {"check", "--form", "xmp", "x.jpg"},  // check reads every form
      {"sync", "--json", "x.jpg"},
      {"write", "x.jpg"},     // nothing to write
      {"write", "Rating=3"},  // nowhere to write it
      {"write", "--mode", "2", "Rating=3", "x.jpg"},
      {"write", "Copyright=", "x.jpg"},  // an empty value is not a removal
      {"write", "Copyright=a", "Copyright=b", "x.jpg"},
      {"write", "--add", "Copyright=a", "x.jpg"},  // only lists take items
      {"write", "--add", "Nonsense=a", "x.jpg"},
      {"write", "Keywords=a", "--add", "Keywords=b", "x.jpg"},
      {"write", "Rating=3", "x.jpg", "City=Lyon"},  // assignments come first
      {"write", "City=\xff\xfe", "x.jpg"},          // not UTF-8
      {"remove", "x.jpg"},
      {"remove", "City"},
      {"read", "--dry-run", "x.jpg"},  // read changes nothing anyway
      {"check", "-o", "out.jpg", "x.jpg"},
      {"write", "-q", "-v", "Rating=1", "x.jpg"},
      {"write", "--backup", "-o", "out.jpg", "Rating=1", "x.jpg"},
      {"read", "--ext", "gif", "x.jpg"},  // not a format the walk knows
      {"read", "--ext", "xmp", "x.jpg"},  // sidecars go with their originals
      {"read", "--sidecar", "sometimes", "x.jpg"},
      {"read", "--sidecar-name", "ext", "x.jpg"},  // only a change makes a sidecar
      {"write", "--sidecar-name", "long", "Rating=1", "x.jpg"},
      {"read", "--json=yes", "x.jpg"},              // takes no value
      {"read", "-qv", "x.jpg"},                     // short options are not bundled
      {"write", "-oout.jpg", "Rating=1", "x.jpg"},  // nor glued to a value
      {"read", "-overwrite_original", "x.jpg"},     // a read writes nothing
      {"read", "-@"},
      {"read", "-@", "/nonexistent/list"},
      {"--help", "nonsense"},
      {"--generate", "pdf"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += " " + a;
    // The trace adds the joined arguments to each failure message of this pass, since the
    // expectations below are the same for the whole table and would not show which row broke.
    SCOPED_TRACE("concord" + shown);
    const ProcessResult run = Concord(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // ASSERT leaves the test at the first row with a wrong line count, so later rows do not run.
    // The whole of stderr is streamed to show what was printed instead.
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    // rfind with position 0 can match only at index 0, which makes this a test for a prefix: 0
    // means the line starts with "concord: ", while npos means it does not, even if the text
    // occurs further on.
    EXPECT_EQ(run.err.rfind("concord: ", 0), 0u) << run.err;
  }
}

TEST_F(ToolTest, HelpSaysWhatEachCommandDoes) {
  const ProcessResult general = Concord({"--help"});
  EXPECT_EQ(general.status, 0);
  for (const char* command : {"read", "write", "remove", "sync", "check"}) {
    // The two spaces before the name and the one after it tie the match to a row of the command
    // list. A plain search for "read" would also be met by the word inside a sentence.
    EXPECT_NE(general.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    const ProcessResult help = Concord({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(std::string("usage: concord ") + command, 0), 0u) << help.out;
  }
}

// --- read and check on the shipped sample ----------------------------------

TEST_F(ToolTest, CheckReportsEachDisagreementAndTheStaleDigest) {
  const fs::path file = Sample();
  const ProcessResult run = Concord({"check", file.string()});
  // Disagreement is a result and not an error: it gives status 1, but the report goes to stdout
  // and stderr stays empty. Scripts can therefore tell it from a usage error, which gives 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  const std::string f = file.string() + ": ";
  // The whole list is compared, so the order of the properties and the digest line coming last are
  // part of what is tested. Accented letters are spelled as UTF-8 bytes; a hex escape takes in
  // every hex digit that follows it, so the next character in such a literal must not be one.
  const std::vector<std::string> expected = {
      f + "Copyright: forms disagree: XMP \"\xc2\xa9 2021 Ann Example\", Exif \"\xc2\xa9 2021 Ann "
          "Example\", IPTC \"\xc2\xa9 2021 Ann Example / Agence Exemple\"",
      f + "Creator: forms disagree: XMP [\"Ann Example\"], Exif [\"A. Example\"], IPTC [\"Ann "
          "Example\"]",
      f + "Description: forms disagree: XMP \"Morning market on the quays of the Sa\xc3\xb4ne\", "
          "Exif \"Morning market on the quays of the Sa\xc3\xb4ne\", IPTC \"Saturday market on "
          "the Quai Saint-Antoine, Lyon\"",
      f + "IPTC digest differs: the IPTC data was changed by another program since the digest was "
          "written",
  };
  EXPECT_EQ(Lines(run.out), expected) << run.out;

  const ProcessResult json = Concord({"check", "--json", file.string()});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"IPTCDigest\": \"differs\""), std::string::npos) << json.out;
  // The count covers the same findings as the text report: three properties whose forms disagree,
  // plus the stale digest, makes 4.
  EXPECT_NE(json.out.find("\"Problems\": 4"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"Creator\": {"), std::string::npos) << json.out;
}

TEST_F(ToolTest, ReadTakesTheIptcEditWhileTheDigestDiffers) {
  const fs::path file = Sample();
  // The bytes are taken before the command runs, because the last expectation compares the file
  // with them to show that reading leaves it alone.
  const std::string before = ReadBytes(file);
  const ProcessResult run = Concord({"read", file.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto values = ParseRead(run.out);
  EXPECT_EQ(values.at("Copyright"), "\xc2\xa9 2021 Ann Example / Agence Exemple");
  EXPECT_EQ(values.at("Description"), "Saturday market on the Quai Saint-Antoine, Lyon");
  // IPTC still agrees with the first creator, so the XMP list stands.
  EXPECT_EQ(values.at("Creator"), "Ann Example");
  EXPECT_EQ(values.at("Keywords"), "market, Lyon, morning");
  EXPECT_EQ(values.at("Orientation"), "1 (horizontal (normal))");
  EXPECT_EQ(values.at("Rating"), "3");
  // Without an altitude the position prints as two numbers with six decimals each; the round trip
  // below covers the case with a third.
  EXPECT_EQ(values.at("LocationCreated"), "45.764000, 4.835722");
  EXPECT_EQ(ReadBytes(file), before) << "a read changed the file";
}

// --- write through each form, read through each form -----------------------

struct FormCase {
  const char* form;
  const char* fixture;  // relative to the test data directory, or empty for the sample
};

// ToolTest is already a gtest fixture, so only the parameter interface is added. Deriving from
// TestWithParam instead would bring in testing::Test a second time and make the base ambiguous.
class ToolRoundTripTest : public ToolTest, public ::testing::WithParamInterface<FormCase> {};

// What a read through one form gives after a write of `written`: lists read
// through Exif come joined, through IPTC item by item.
struct Expected {
  const char* name;
  const char* written;  // NAME=VALUE; several values for lists are given below
  const char* xmp;
  const char* exif;
  const char* iptc;
};

TEST_P(ToolRoundTripTest, EveryPropertyReadsBackThroughEveryForm) {
  fs::path file;
  // A case without a fixture works on the shipped sample under a .jpg name. That extension matters
  // at the end of the test, where it decides whether the image data is compared.
  if (std::string(GetParam().fixture).empty()) {
    file = Sample("round.jpg");
  } else {
    // The data directory is optional: with no directory set, or no such fixture in it, the case is
    // skipped and not failed. The null test must come first, as a path cannot be built from a null
    // pointer.
    if (kDataDir == nullptr || !fs::exists(fs::path(kDataDir) / GetParam().fixture)) {
      GTEST_SKIP() << "no fixture " << GetParam().fixture;
    }
    // The write below changes its operand, so it gets a copy and the shared fixture stays as it
    // was. Only the last path component is kept: "host/host_full.tif" becomes "host_full.tif".
    file = Copy(fs::path(kDataDir) / GetParam().fixture,
                fs::path(GetParam().fixture).filename().string());
  }
  const std::string form = GetParam().form;
  const std::string image_before = ReadBytes(file);
  const ProcessResult write = Concord({"write",
                                       "--form",
                                       form,
                                       "Copyright=\xc2\xa9 2022 Bo Writer",
                                       "Creator=Bo Writer",
                                       "Creator=Cy Helper",
                                       "Description=A quiet street",
                                       "Keywords=street",
                                       "Keywords=quiet",
                                       "DateTimeOriginal=2022-03-04T05:06:07+01:00",
                                       "CreateDate=2022:03:04 04:06:08",
                                       "ModifyDate=2022-03-05T10:00:00Z",
                                       "Orientation=6",
                                       "Rating=4",
                                       "City=Paris",
                                       "State=\xc3\x8ele-de-France",
                                       "Country=France",
                                       "Location=Montmartre",
                                       "LocationCreated=48.886700, 2.343100, 130.0",
                                       file.string()});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.err, "");

  // One row holds what each reading form should print for a property. The columns differ only for
  // Creator: Exif has a single artist text, so its two names come back joined with "; ", while the
  // others print list items with ", ".
  const Expected texts[] = {
      {"Copyright", nullptr, "\xc2\xa9 2022 Bo Writer", "\xc2\xa9 2022 Bo Writer",
       "\xc2\xa9 2022 Bo Writer"},
      {"Creator", nullptr, "Bo Writer, Cy Helper", "Bo Writer; Cy Helper", "Bo Writer, Cy Helper"},
      {"Description", nullptr, "A quiet street", "A quiet street", "A quiet street"},
      // No Exif form: read through XMP.
      {"Keywords", nullptr, "street, quiet", "street, quiet", "street, quiet"},
      {"Orientation", nullptr, "6 (rotate 90 CW)", "6 (rotate 90 CW)", "6 (rotate 90 CW)"},
      {"Rating", nullptr, "4", "4", "4"},
      {"City", nullptr, "Paris", "Paris", "Paris"},
      {"State", nullptr, "\xc3\x8ele-de-France", "\xc3\x8ele-de-France", "\xc3\x8ele-de-France"},
      {"Country", nullptr, "France", "France", "France"},
      {"Location", nullptr, "Montmartre", "Montmartre", "Montmartre"},
  };
  // Instants of the three dates.
  const std::pair<const char*, long long> dates[] = {
      {"DateTimeOriginal", *Instant("2022-03-04T04:06:07Z")},
      {"CreateDate", *Instant("2022-03-04T04:06:08Z")},
      {"ModifyDate", *Instant("2022-03-05T10:00:00Z")},
  };
  // A single write through one form is read back through all three. A value that reached only the
  // form named in the write would show up here as missing or stale in another pass.
  for (const char* read_form : {"xmp", "exif", "iptc"}) {
    SCOPED_TRACE(std::string("written through ") + form + ", read through " + read_form);
    const ProcessResult read = Concord({"read", "--form", read_form, file.string()});
    ASSERT_EQ(read.status, 0) << read.err;
    const auto values = ParseRead(read.out);
    for (const Expected& e : texts) {
      // The pointer picked here is compared with a std::string below, so the characters are
      // compared and not the addresses.
      const char* want = std::string(read_form) == "xmp"    ? e.xmp
                         : std::string(read_form) == "exif" ? e.exif
                                                            : e.iptc;
      // Presence is asserted before at() is used, so a missing property is reported by name along
      // with the full output, and not as a bare exception.
      ASSERT_TRUE(values.count(e.name)) << e.name << "\n" << read.out;
      EXPECT_EQ(values.at(e.name), want) << e.name;
    }
    for (const auto& [name, instant] : dates) {
      ASSERT_TRUE(values.count(name)) << name << "\n" << read.out;
      // Moments are compared and not spellings, because forms may write the same time differently:
      // 05:06:07+01:00 and 04:06:07Z are equal here. CreateDate was given without a zone and is
      // expected at the same clock time in UTC.
      EXPECT_EQ(Instant(values.at(name)), instant) << name << ": " << values.at(name);
    }
    if (std::string(read_form) == "exif") {
      // Exif keeps the clock given, with its zone in the offset tag, and a
      // clock given without a zone without one.
      EXPECT_EQ(values.at("DateTimeOriginal"), "2022:03:04 05:06:07+01:00");
      EXPECT_EQ(values.at("CreateDate"), "2022:03:04 04:06:08");
    }
    double lat = 0, lon = 0, alt = 0;
    // sscanf returns how many numbers it stored, so 3 proves that the altitude was printed as
    // well. Output with two numbers would stop the test here, before the zero left in alt is
    // compared.
    ASSERT_EQ(std::sscanf(values.at("LocationCreated").c_str(), "%lf, %lf, %lf", &lat, &lon, &alt),
              3);
    // Coordinates are converted between fractions and text on their way through the forms, so they
    // are compared with a tolerance. A hundred-thousandth of a degree is about one metre of
    // latitude.
    EXPECT_NEAR(lat, 48.8867, 1e-5);
    EXPECT_NEAR(lon, 2.3431, 1e-5);
    EXPECT_NEAR(alt, 130.0, 1e-6);
  }

  // The same items as an independent reader finds them.
  auto tags = ExifToolTags(file);
  // The same table serves each parameter, so these tags must be present whichever form the write
  // named. It shows the splits too: the clock 05:06:07 and its zone +01:00 are two separate Exif
  // tags.
  const std::pair<const char*, const char*> expected_tags[] = {
      {"XMP-dc:Rights", "\xc2\xa9 2022 Bo Writer"},
      {"IFD0:Copyright", "\xc2\xa9 2022 Bo Writer"},
      {"XMP-dc:Creator", "Bo Writer, Cy Helper"},
      {"IFD0:Artist", "Bo Writer; Cy Helper"},
      {"XMP-dc:Description", "A quiet street"},
      {"IFD0:ImageDescription", "A quiet street"},
      {"XMP-dc:Subject", "street, quiet"},
      {"XMP-xmp:Rating", "4"},
      {"IFD0:Orientation", "6"},
      {"XMP-photoshop:City", "Paris"},
      {"XMP-photoshop:State", "\xc3\x8ele-de-France"},
      {"XMP-photoshop:Country", "France"},
      {"XMP-iptcCore:Location", "Montmartre"},
      {"ExifIFD:DateTimeOriginal", "2022:03:04 05:06:07"},
      {"ExifIFD:OffsetTimeOriginal", "+01:00"},
      {"ExifIFD:CreateDate", "2022:03:04 04:06:08"},
      {"IFD0:ModifyDate", "2022:03:05 10:00:00"},
      {"ExifIFD:OffsetTime", "+00:00"},
  };
  for (const auto& [tag, value] : expected_tags) {
    ASSERT_TRUE(tags.count(tag)) << tag;
    EXPECT_EQ(tags.at(tag), value) << tag;
  }
  // CreateDate was given without a zone, so no offset tag may appear beside it. One found here
  // would mean that a zone had been made up.
  EXPECT_EQ(tags.count("ExifIFD:OffsetTimeDigitized"), 0u);
  // The entries of dates are picked by position: 0 is DateTimeOriginal, which XMP holds as
  // photoshop:DateCreated, and 2 is ModifyDate. Reordering that table would silently pair the
  // wrong moments here and in the IPTC check below.
  EXPECT_EQ(Instant(tags.at("XMP-photoshop:DateCreated")), dates[0].second);
  EXPECT_EQ(Instant(tags.at("XMP-xmp:ModifyDate")), dates[2].second);
  {
    const std::pair<const char*, const char*> iptc_tags[] = {
        {"IPTC:CopyrightNotice", "\xc2\xa9 2022 Bo Writer"},
        {"IPTC:By-line", "Bo Writer, Cy Helper"},
        {"IPTC:Caption-Abstract", "A quiet street"},
        {"IPTC:Keywords", "street, quiet"},
        {"IPTC:City", "Paris"},
        {"IPTC:Province-State", "\xc3\x8ele-de-France"},
        {"IPTC:Country-PrimaryLocationName", "France"},
        {"IPTC:Sub-location", "Montmartre"},
    };
    for (const auto& [tag, value] : iptc_tags) {
      ASSERT_TRUE(tags.count(tag)) << tag;
      EXPECT_EQ(tags.at(tag), value) << tag;
    }
    // IPTC keeps the day and the clock in two fields. Joining them with a space gives one date and
    // time that Instant can parse and compare with the moment that was written.
    EXPECT_EQ(Instant(tags.at("IPTC:DateCreated") + " " + tags.at("IPTC:TimeCreated")),
              dates[0].second);
    // In step: the digest any reader computes is the one stored.
    EXPECT_EQ(tags.at("Photoshop:IPTCDigest"), tags.at("File:CurrentIPTCDigest"));
  }
  // JpegImageData is applied to JPEG files alone, so the TIFF cases pass over this step. The
  // earlier copy of the bytes is needed because the write has replaced the file's contents by now.
  if (fs::path(file).extension() == ".jpg") {
    EXPECT_EQ(JpegImageData(ReadBytes(file)), JpegImageData(image_before))
        << "the picture itself changed";
  }
  // The tool's own check has to agree with the independent reader: status 0 means that no form
  // disagrees and the digest is not stale.
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out;
}

INSTANTIATE_TEST_SUITE_P(Forms, ToolRoundTripTest,
                         ::testing::Values(FormCase{"xmp", ""}, FormCase{"exif", ""},
                                           FormCase{"iptc", ""},
                                           FormCase{"xmp", "host/host_full.tif"},
                                           FormCase{"iptc", "host/host_full.tif"}),
                         [](const ::testing::TestParamInfo<FormCase>& info) {
                           // The returned text becomes the last part of the test name, as in
                           // "iptc_tiff", where gtest accepts only letters, digits and
                           // underscores. Names must also be unique, so a second TIFF fixture for
                           // the same form would need a different suffix.
                           return std::string(info.param.form) +
                                  (std::string(info.param.fixture).empty() ? "_jpeg" : "_tiff");
                         });

// --- nothing lost -------------------------------------------------------------

TEST_F(ToolTest, AWriteFirstCarriesTheOtherProgramsIptcEditIntoXmpAndExif) {
  const fs::path file = Sample();
  // Only the rating is asked for, so any other property that changes was carried over by the
  // synchronisation that goes with a write.
  const ProcessResult write = Concord({"write", "Rating=5", file.string()});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_NE(write.out.find("IPTC had been changed by another program"), std::string::npos)
      << write.out;
  const auto tags = ExifToolTags(file);
  EXPECT_EQ(tags.at("XMP-dc:Description"), "Saturday market on the Quai Saint-Antoine, Lyon");
  EXPECT_EQ(tags.at("IFD0:ImageDescription"), "Saturday market on the Quai Saint-Antoine, Lyon");
  EXPECT_EQ(tags.at("XMP-dc:Rights"), "\xc2\xa9 2021 Ann Example / Agence Exemple");
  EXPECT_EQ(tags.at("IFD0:Copyright"), "\xc2\xa9 2021 Ann Example / Agence Exemple");
  // The Exif artist follows XMP, which IPTC still agrees with.
  EXPECT_EQ(tags.at("IFD0:Artist"), "Ann Example");
  EXPECT_EQ(tags.at("XMP-xmp:Rating"), "5");
  EXPECT_EQ(tags.at("Photoshop:IPTCDigest"), tags.at("File:CurrentIPTCDigest"));
  EXPECT_EQ(tags.at("IPTC:Keywords"), "market, Lyon, morning") << "untouched IPTC lists stay";
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  // The exact text is compared: a file without problems yields one line, where the untouched
  // sample yields four.
  EXPECT_EQ(check.out, file.string() + ": all forms agree; IPTC digest matches\n");
}

TEST_F(ToolTest, AnExplicitModifyDateSurvivesTheSynchronisation) {
  const fs::path file = Sample();
  // The date lies far in the past, so a modification time set by the save itself could not be
  // mistaken for it.
  ASSERT_EQ(Concord({"write", "ModifyDate=2001:02:03 04:05:06", file.string()}).status, 0);
  const auto tags = ExifToolTags(file);
  EXPECT_EQ(tags.at("IFD0:ModifyDate"), "2001:02:03 04:05:06");
  EXPECT_EQ(Instant(tags.at("XMP-xmp:ModifyDate")), Instant("2001-02-03T04:05:06Z"));
}

TEST_F(ToolTest, SyncInModeOneMakesTheDigestCurrent) {
  const fs::path file = Sample();
  const ProcessResult before =
      ExifTool({"-s3", "-IPTCDigest", "-CurrentIPTCDigest", file.string()});
  ASSERT_EQ(Lines(before.out).size(), 2u);
  // The sample must start with a stored digest that differs from the computed one. Otherwise the
  // equality after the sync would hold without the sync having done anything.
  EXPECT_NE(Lines(before.out)[0], Lines(before.out)[1]);

  const ProcessResult sync = Concord({"sync", "--mode", "1", file.string()});
  ASSERT_EQ(sync.status, 0) << sync.err;
  // The -s3 option prints bare values, one to a line, so the two digests come out as two lines.
  // Their number is asserted before they are indexed, since a missing digest would leave only one.
  const ProcessResult after = ExifTool({"-s3", "-IPTCDigest", "-CurrentIPTCDigest", file.string()});
  ASSERT_EQ(Lines(after.out).size(), 2u) << after.out;
  EXPECT_EQ(Lines(after.out)[0], Lines(after.out)[1]);
  EXPECT_EQ(Concord({"check", file.string()}).status, 0);
}

TEST_F(ToolTest, ModeZeroLeavesNoIptcNorDigest) {
  for (const char* command : {"sync", "write"}) {
    SCOPED_TRACE(command);
    // Each command gets a file of its own, so the second pass starts from the sample and not from
    // a file that has already lost its IPTC data.
    const fs::path file = Sample(std::string(command) + ".jpg");
    std::vector<std::string> args = {command, "--mode", "0"};
    // write with nothing to assign is a usage error, while sync takes no assignments; hence the
    // extra argument for write alone.
    if (std::string(command) == "write") args.push_back("City=Lyon");
    args.push_back(file.string());
    const ProcessResult run = Concord(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const ProcessResult left =
        ExifTool({"-s", "-IPTC:all", "-Photoshop:IPTCDigest", file.string()});
    EXPECT_EQ(left.out, "") << left.out;
    // What IPTC alone said was carried into XMP before IPTC went.
    const auto tags = ExifToolTags(file);
    EXPECT_EQ(tags.at("XMP-dc:Description"), "Saturday market on the Quai Saint-Antoine, Lyon");
  }
}

TEST_F(ToolTest, ListsTakeOneItemAddedOrRemoved) {
  const fs::path file = Sample();
  // Both edits go into one run. Starting from "market, Lyon, morning", Lyon is taken out and river
  // joins at the end, while the remaining items keep their order.
  ASSERT_EQ(
      Concord({"write", "--add", "Keywords=river", "--remove", "Keywords=Lyon", file.string()})
          .status,
      0);
  EXPECT_EQ(ParseRead(Concord({"read", file.string()}).out).at("Keywords"),
            "market, morning, river");
  // Adding what is there already, or removing what is not, changes nothing.
  ASSERT_EQ(Concord({"write", "--add", "Keywords=river", "--remove", "Keywords=absent",
                     "ModifyDate=2030:01:01 00:00:00", file.string()})
                .status,
            0);
  // The list is the same as before: river does not appear twice, and removing an item that is not
  // there ended with status 0.
  EXPECT_EQ(ParseRead(Concord({"read", file.string()}).out).at("Keywords"),
            "market, morning, river");
}

TEST_F(ToolTest, RemoveTakesThePropertyOutOfEveryForm) {
  const fs::path file = Sample();
  // Property names are matched without regard to case, as "city" and "DESCRIPTION" show. They
  // stand bare here, without the equals sign that write needs.
  const ProcessResult run =
      Concord({"remove", "city", "DESCRIPTION", "Orientation", file.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto values = ParseRead(Concord({"read", file.string()}).out);
  EXPECT_EQ(values.count("City"), 0u);
  EXPECT_EQ(values.count("Description"), 0u);
  EXPECT_EQ(values.count("Orientation"), 0u);
  const auto tags = ExifToolTags(file);
  // The tool's own read could hide a leftover in a form it does not prefer, so the tags of the
  // separate forms are looked up as well: two for City, three for Description and one for
  // Orientation.
  for (const char* tag : {"IPTC:City", "XMP-photoshop:City", "IPTC:Caption-Abstract",
                          "XMP-dc:Description", "IFD0:ImageDescription", "IFD0:Orientation"}) {
    EXPECT_EQ(tags.count(tag), 0u) << tag;
  }
  // Removing what is not there is not a failure.
  EXPECT_EQ(Concord({"remove", "City", file.string()}).status, 0);
}

TEST_F(ToolTest, EveryFailureLeavesTheOriginalByteIdentical) {
  const std::string sample = ReadBytes(kSample);
  struct Case {
    const char* what;
    std::string content;            // the file's bytes
    std::vector<std::string> args;  // the file name is appended
    const char* reason;             // part of the one error line
    // 1: the file was tried and failed; 2: the value was refused before
    // any file was opened.
    int status;
  };
  const std::vector<Case> cases = {
      {"not an image", "plain text, no picture\n", {"write", "City=Lyon"}, "cannot open", 1},
      {"a PNG",
       std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0'),
       {"write", "City=Lyon"},
       "cannot open",
       1},
      {"a truncated JPEG", sample.substr(0, 700), {"sync"}, "", 1},
      {"a rating that is no number", sample, {"write", "Rating=abc"}, "Rating wants", 2},
      {"a malformed date", sample, {"write", "DateTimeOriginal=yesterday"}, "wants a date", 2},
      {"an impossible date", sample, {"write", "CreateDate=2021-02-30T10:00:00Z"}, "no day", 2},
      {"an orientation out of range", sample, {"write", "Orientation=9"}, "1 to 8", 2},
      {"a position that is no position", sample, {"write", "LocationCreated=north"}, "LATITUDE", 2},
      // The policy refuses a lone part of a date that no form holds yet.
      {"an Exif date part on a file without dates",
       StripMetadata(sample),
       {"write", "--form", "exif", "DateTimeOriginal=2020:01:01 00:00:00"},
       "DateTimeOriginal",
       1},
      // A good edit beside a bad one is not saved either.
      {"a bad edit among good ones",
       sample,
       {"write", "City=Nice", "Rating=x", "Country=Italy"},
       "Rating",
       2},
  };
  // One file name is reused for each case, so a pass has to leave the directory empty for the next
  // one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / "victim.jpg";
    WriteBytes(file, c.content);
    std::vector<std::string> args = c.args;
    args.push_back(file.string());
    const ProcessResult run = Concord(args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    // A single operand gives just the error line. The closing summary seen with several files
    // would make it two.
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    // The prefix shows how far the run got: a file that was tried is named at the start of the
    // line, whereas a refused value is blamed on the command line and starts with "concord: ".
    EXPECT_EQ(run.err.rfind(c.status == 1 ? file.string() + ": " : "concord: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(file), c.content) << "the file changed";
    // Counting the directory's entries must give 1, the victim itself. A temporary file, backup or
    // sidecar left by the failed run would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
        << "something was left behind";
    fs::remove(file);
  }
}

TEST_F(ToolTest, AReadOnlyDirectoryFailsTheSaveAndKeepsTheFile) {
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  // The copy has to be in place before the directory is locked, since no file can be created in it
  // afterwards.
  const fs::path file = Copy(kSample, "locked/sample.jpg");
  const fs::path other = Sample("free.jpg");
  // If the directory stays writable, the save would succeed and the test would prove nothing, so
  // it is skipped.
  if (!MakeReadOnly(locked)) GTEST_SKIP() << "cannot make a directory read-only here";
  // The file that fails comes first, which shows that the batch carries on with the next operand
  // after a failure.
  const ProcessResult run = Concord({"write", "City=Nice", file.string(), other.string()});
  EXPECT_EQ(run.status, 1);
  // The failure, then the batch's summary.
  ASSERT_EQ(Lines(run.err).size(), 2u) << run.err;
  EXPECT_EQ(Lines(run.err)[0].rfind(file.string() + ": cannot save", 0), 0u) << run.err;
  // The summary accounts for both operands: one changed and one failed out of two.
  EXPECT_EQ(Lines(run.err)[1], "concord: 2 files: 1 changed, 1 failed");
  EXPECT_EQ(ReadBytes(file), ReadBytes(kSample));
  // The other file was still written.
  EXPECT_EQ(ParseRead(Concord({"read", other.string()}).out).at("City"), "Nice");
}

TEST_F(ToolTest, JsonEscapesQuotesBackslashesAndControlCharacters) {
  const fs::path file = Sample();
  // After the C++ escapes the value holds two quotes, a real tab, one backslash and a final
  // newline. It reaches the tool unaltered, as no shell is involved.
  ASSERT_EQ(Concord({"write", "Description=say \"hi\"\tor\\not\n", file.string()}).status, 0);
  const ProcessResult run = Concord({"read", "--json", file.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"Description\": \"say \\\"hi\\\"\\tor\\\\not\\n\""), std::string::npos)
      << run.out;
}

// --- many files -------------------------------------------------------------

TEST_F(ToolTest, DirectoriesAreWalkedAndJobsKeepTheOrder) {
  // The names mix depths and spellings of the extension, so .JPG and .jpeg must be picked up as
  // well as .jpg.
  const std::vector<std::string> names = {"a.jpg", "b/c.JPG", "b/d/e.jpeg", "f.jpg", "g/h.jpg"};
  for (const std::string& name : names) Copy(kSample, "tree/" + name);
  // This file lies among the pictures but is left out of the expected names, so a walk that picked
  // it up would fail the comparison below.
  WriteBytes(dir_ / "tree" / "notes.txt", "not a picture");
  const ProcessResult one = Concord({"read", "--json", (dir_ / "tree").string()});
  ASSERT_EQ(one.status, 0) << one.err;
  const ProcessResult many = Concord({"read", "--json", "--jobs", "4", (dir_ / "tree").string()});
  ASSERT_EQ(many.status, 0) << many.err;
  // Since both outputs are identical, the closer look at the first one below holds for the run
  // with four jobs too.
  EXPECT_EQ(one.out, many.out);

  // An array of objects, each opening with its SourceFile, in path order.
  ASSERT_EQ(one.out.rfind("[{\n  \"SourceFile\": ", 0), 0u) << one.out;
  // The prefix asserted just before guarantees more than three characters. On shorter output the
  // subtraction would wrap round and substr would throw.
  ASSERT_EQ(one.out.substr(one.out.size() - 3), "}]\n");
  std::vector<std::string> seen;
  for (const std::string& line : Lines(one.out)) {
    const std::string key = "\"SourceFile\": \"";
    const size_t at = line.find(key);
    if (at != std::string::npos) {
      // The path starts after the key and ends before the closing quote and comma, hence the 2.
      // For a line of 24 characters with two leading spaces, the 15-character key and the path
      // a.jpg, the length is 24 - 2 - 15 - 2 = 5.
      seen.push_back(line.substr(at + key.size(), line.size() - at - key.size() - 2));
    }
  }
  std::vector<std::string> want;
  for (const std::string& name : names) want.push_back((dir_ / "tree" / name).string());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(seen, want);
  EXPECT_NE(one.out.find("\"Keywords\": [\"market\",\"Lyon\",\"morning\"]"), std::string::npos);
  EXPECT_NE(one.out.find("\"Rating\": 3,"), std::string::npos);

  // A missing operand is one failure line; the rest is still processed.
  const ProcessResult partly =
      Concord({"check", "--jobs", "3", (dir_ / "missing.jpg").string(), (dir_ / "tree").string()});
  EXPECT_EQ(partly.status, 1);
  EXPECT_EQ(Lines(partly.err).size(), 2u) << partly.err;  // the missing one, the summary
  // Each copy of the sample gives the four findings seen in the first check test, so five pictures
  // give 20 lines, and the missing operand adds nothing to stdout.
  EXPECT_EQ(Lines(partly.out).size(), 4u * names.size()) << partly.out;
}

// Several jobs run the files in worker processes; whatever the split, the
// output, the error lines and the status are those of one job.
TEST_F(ToolTest, WorkerProcessesGiveExactlyTheOutputOfOneJob) {
  // Padding to two digits, as in "07.jpg", makes the order by name equal to the order by number.
  for (int i = 0; i < 50; ++i) {
    Copy(kSample, "many/" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
  }
  Copy(kSample, "few/a.jpg");
  Copy(kSample, "few/b.jpg");
  // Among good files: one fails to open, one is no picture at all.
  WriteBytes(dir_ / "many" / "17-broken.jpg", "\xff\xd8 not really a JPEG");
  WriteBytes(dir_ / "few" / "c.jpg", "");
  struct Case {
    std::vector<std::string> args;
    std::string dir;
    std::string jobs;
  };
  // The large directory holds 51 files, which most of these job counts do not divide evenly: 51
  // over 4 leaves 3, and 51 over 7 leaves 2. The small one has 3 files for 16 or 64 jobs.
  const Case cases[] = {
      {{"read"}, "many", "4"},
      {{"read", "--json"}, "many", "7"},
      {{"check"}, "many", "15"},
      {{"check", "--json"}, "many", "3"},
      {{"read", "--form", "iptc"}, "many", "2"},
      // More workers than files.
      {{"read"}, "few", "16"},
      {{"check", "--json"}, "few", "64"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> one = c.args;
    one.push_back((dir_ / c.dir).string());
    std::vector<std::string> many = c.args;
    many.insert(many.end(), {"--jobs", c.jobs, (dir_ / c.dir).string()});
    const ProcessResult serial = Concord(one);
    const ProcessResult parallel = Concord(many);
    std::string shown;
    for (const std::string& arg : many) shown += arg + " ";
    SCOPED_TRACE(shown);
    // The serial run is the reference. The one broken file gives status 1 even for read, which
    // otherwise ends with 0 on the sample.
    EXPECT_EQ(serial.status, 1);
    EXPECT_EQ(parallel.status, serial.status);
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(parallel.err, serial.err);
    ASSERT_EQ(Lines(serial.err).size(), 2u) << serial.err;  // the failure, the summary
    EXPECT_NE(serial.err.find(c.dir == "many" ? "17-broken.jpg: " : "c.jpg: "), std::string::npos);
    // Two empty outputs would also be equal, so the reference must have printed something for the
    // comparison above to mean anything.
    EXPECT_FALSE(serial.out.empty());
  }
}

}  // namespace
