// SPDX-License-Identifier: MIT
// The concord command as users of photo tools expect it: values refused
// before any file is touched, files left alone when nothing would change,
// --dry-run, -o, --backup, -P, -q and -v, file lists, walks restricted by
// extension and depth, the batch summary, JSON that stays valid UTF-8, and
// the manual page and shell completion made from the help texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/formats/utf16.h"
#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// Builds the label given to SCOPED_TRACE, so that a failure names its row: {"write", "Rating=99"}
// gives "concord write Rating=99". Words are joined without quoting, so an argument that holds
// blanks looks like several; the text is for reading, not for running.
std::string Shown(const std::vector<std::string>& args) {
  std::string out = "concord";
  for (const std::string& arg : args) out += " " + arg;
  return out;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so need
// a void function. When stat fails the test is marked failed and the zeroed status gives a time of
// 0.
timespec ModifiedAt(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(stat(file.c_str(), &status), 0) << file;
  return status.st_mtim;
}

// timespec has no operator== in C++. The nanoseconds count as well, so a second save within the
// same second still shows wherever the file system records fractions.
bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Sets a file's times to a fixed day long ago, so that any save shows.
void MakeOld(const fs::path& file) {
  // utimensat takes the access time first and the modification time second; both get the same
  // whole second.
  const timespec old[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
  // A failed ASSERT here leaves only this helper, and the calling test goes on. The error text is
  // what tells a file system that refuses the change from a tool that touched the file.
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0) << std::strerror(errno);
}

// --- values ------------------------------------------------------------------

TEST_F(ToolTest, ValuesAreRefusedBeforeAnyFileIsTouched) {
  // One file serves every row. Its bytes are read before it is aged, and the time is read back
  // from the file rather than taken from the constant, so the final comparison holds whatever
  // precision the file system keeps.
  const fs::path file = Sample();
  const std::string before = ReadBytes(file);
  MakeOld(file);
  const timespec modified = ModifiedAt(file);
  struct Case {
    std::vector<std::string> args;  // the file is appended
    const char* says;               // what the one line names as accepted
  };
  // These texts are shared by several rows and matched as substrings, so a row passes only when
  // the message names what would have been accepted, not merely when the command fails.
  const char* kRating = "Rating wants -1 (rejected) or a number from 0 to 5";
  const char* kPosition = "LocationCreated wants LATITUDE, LONGITUDE[, ALTITUDE]";
  const char* kZone = "is not one from -12:00 to +14:00";
  const char* kItem = "items cannot contain \";\"";
  const char* kUnknown = "'Foo' is not a property (see concord --help properties)";
  // The IPTC rows each stand one byte over the limit. The City row shows that bytes are counted,
  // not characters: 31 letters and one two-byte letter are 32 characters but 33 bytes. An unknown
  // property is refused whether it comes before or after a good one, so a valid first assignment
  // must not be carried out on its own.
  const Case cases[] = {
      {{"write", "Rating=99"}, kRating},  // was stored as 5
      {{"write", "Rating=-5"}, kRating},  // was stored as -1
      {{"write", "Rating=-0.5"}, kRating},
      {{"write", "Rating=3 stars"}, kRating},
      {{"write", "Rating=+-1"}, kRating},
      {{"write", "Orientation=9"}, "Orientation wants a number from 1 to 8"},
      {{"write", "Orientation=0"}, "Orientation wants a number from 1 to 8"},
      {{"write", "LocationCreated=45,,4"}, kPosition},
      {{"write", "LocationCreated=45, 4,"}, kPosition},
      {{"write", "LocationCreated=45, 4, 9000000"}, kPosition},  // an absurd altitude
      {{"write", "LocationCreated=91, 4"}, kPosition},
      {{"write", "DateTimeOriginal=101530+9999"}, kZone},
      {{"write", "CreateDate=2020-01-01T10:00:00+24:00"}, kZone},
      {{"write", "CreateDate=2021-02-30T10:00:00Z"}, "is no day of the calendar"},
      {{"write", "ModifyDate=2021-01-01T25:00:00Z"}, "is no time of day"},
      {{"write", "DateTimeOriginal=yesterday"}, "DateTimeOriginal wants a date such as"},
      // Once the policy's own refusal, per file after the files were opened.
      {{"write", "DateTimeOriginal=2021-01-01T10:00:00.1234567890Z"},
       "DateTimeOriginal: the fraction of a second of 2021-01-01T10:00:00.1234567890Z has more "
       "than 9 digits"},
      {{"write", "CreateDate=2021:01:01 10:00:00+15:00"}, kZone},  // ExifTool's form
      {{"write", "CreateDate=2021:01:01 10:00:00+01:00x"}, "CreateDate wants a date such as"},
      // The text forms put ";" between items: such an item never converges.
      {{"write", "Keywords=x;y"}, kItem},
      {{"write", "Creator=Smith; John"}, kItem},
      {{"write", "--add", "Keywords=a;b"}, kItem},
      {{"write", "City=   "}, "has an empty value"},
      // What IPTC cannot hold is refused, not cut there.
      {{"write", "Keywords=" + std::string(65, 'k')},
       "Keywords items hold at most 64 bytes in IPTC"},
      {{"write", "--add", "Creator=" + std::string(33, 'c')},
       "Creator items hold at most 32 bytes in IPTC"},
      {{"write", "City=" + std::string(31, 'c') + "\xc3\xa9"},
       "City holds at most 32 bytes in IPTC"},
      {{"write", "Description=" + std::string(2001, 'd')},
       "Description holds at most 2000 bytes in IPTC"},
      {{"write", "Foo=bar"}, kUnknown},
      {{"write", "Foo=bar", "Rating=1"}, kUnknown},
      {{"write", "Rating=1", "Foo=bar"}, kUnknown},
      {{"write", "--add", "Foo=a"}, kUnknown},
      {{"remove", "Foo"}, kUnknown},
      {{"remove", "City", "Foo"}, kUnknown},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(file.string());
    SCOPED_TRACE(Shown(args));
    const ProcessResult run = Concord(args);
    // Status 2 stands for a command refused as a whole; the tests below expect 1 where the command
    // was accepted but some file failed.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Two bad words or several complaints must still come out as a single line. ASSERT ends the
    // whole test here, so later rows are not tried once one prints more or less.
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    // rfind with position 0 can match only at the start of the string, which makes it a "begins
    // with" test.
    EXPECT_EQ(run.err.rfind("concord: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // Checked once after all rows, since any row that saved would leave its mark. The bytes show a
  // changed value; the time also shows a save that wrote the same bytes again.
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_TRUE(SameTime(ModifiedAt(file), modified)) << "a refused value touched the file";
}

TEST_F(ToolTest, ValuesAreStoredInTheirNormalForm) {
  const fs::path file = SyncedSample();
  // All assignments go in one command. Blanks around names and values are dropped, "+4" becomes
  // "4", and the two Keywords assignments add up to one list in the order given instead of the
  // last one winning.
  const ProcessResult run =
      Concord({"write", " Rating = +4 ", "City=  Lyon 2e\t", "Keywords= river ", "Keywords=bridge",
               "Orientation= 6", "LocationCreated=45.5 4.25",
               // The IPTC date and time as `read --form iptc` prints them.
               "DateTimeOriginal=20220304 050607+0100",
               // An ISO time to the minute.
               "CreateDate=2022-03-04T05:06+01:00", file.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The values are looked up under keys made of a group and a tag, so the same property can be
  // checked separately in XMP, IPTC and Exif.
  const auto tags = ExifToolTags(file);
  const std::pair<const char*, const char*> expected[] = {
      {"XMP-xmp:Rating", "4"},
      {"XMP-photoshop:City", "Lyon 2e"},
      {"IPTC:City", "Lyon 2e"},
      {"XMP-dc:Subject", "river, bridge"},
      {"IPTC:Keywords", "river, bridge"},
      {"IFD0:Orientation", "6"},
      {"GPS:GPSLatitude", "45.5"},
      {"GPS:GPSLongitude", "4.25"},
  };
  for (const auto& [tag, value] : expected) {
    // at() throws on a missing key, so the ASSERT comes first and turns an absent tag into a
    // failure that names it.
    ASSERT_TRUE(tags.count(tag)) << tag;
    EXPECT_EQ(tags.at(tag), value) << tag;
  }
  // The date taken in photoshop:DateCreated, the date digitised in
  // xmp:CreateDate, where other programs read them.
  EXPECT_EQ(Instant(tags.at("XMP-photoshop:DateCreated")), Instant("2022-03-04T04:06:07Z"));
  // Instant lets times in different zones be compared as moments: 05:06 at +01:00 is 04:06 UTC,
  // and the seconds left out of the input count as 00.
  EXPECT_EQ(Instant(tags.at("XMP-xmp:CreateDate")), Instant("2022-03-04T04:06:00Z"));
  // The date digitised must not turn up under the photoshop name as well, which would leave two
  // tags to keep in step.
  EXPECT_EQ(tags.count("XMP-photoshop:CreateDate"), 0u);
}

// --- nothing to change -------------------------------------------------------

TEST_F(ToolTest, SyncTwiceLeavesTheFileByteIdenticalTheSecondTime) {
  const fs::path file = Sample();
  const ProcessResult first = Concord({"sync", file.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  // Only the start of the line is fixed here; whatever follows "synchronised" is left open.
  EXPECT_EQ(first.out.rfind(file.string() + ": synchronised", 0), 0u) << first.out;
  // The reference is the file after the first sync, not the sample. Ageing it has to come after
  // that sync as well, because the sync's own save would set a new time.
  const std::string synced = ReadBytes(file);
  MakeOld(file);
  const timespec modified = ModifiedAt(file);

  const ProcessResult second = Concord({"sync", file.string()});
  ASSERT_EQ(second.status, 0) << second.err;
  // The whole output is compared, so any additional line on a run that changes nothing fails the
  // test.
  EXPECT_EQ(second.out, file.string() + ": unchanged (its forms are in step already)\n");
  EXPECT_EQ(ReadBytes(file), synced);
  EXPECT_TRUE(SameTime(ModifiedAt(file), modified)) << "the file was saved again";
  EXPECT_EQ(Concord({"check", file.string()}).status, 0);
}

TEST_F(ToolTest, NothingToChangeLeavesTheFileAlone) {
  const fs::path file = SyncedSample();
  // Location is removed beforehand so that the "remove Location" row really finds nothing. The
  // bytes and time are taken after this, since the removal itself saves the file.
  ASSERT_EQ(Concord({"remove", "Location", file.string()}).status, 0);
  const std::string before = ReadBytes(file);
  MakeOld(file);
  const timespec modified = ModifiedAt(file);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The rows depend on what the sample holds: Rating 3, City Lyon, Country France and the keyword
  // "market". Adding a keyword that is there and removing one that is not must cancel out to no
  // change. Change the sample and these rows have to follow.
  const Case cases[] = {
      {{"write", "Rating=3"}, "unchanged (it holds these values already)"},
      {{"write", "City=Lyon", "Country=France"}, "unchanged (it holds these values already)"},
      {{"write", "--add", "Keywords=market", "--remove", "Keywords=absent"},
       "unchanged (it holds these values already)"},
      {{"write", "--form", "iptc", "Country=France"}, "unchanged (it holds these values already)"},
      {{"remove", "Location"}, "nothing to remove"},
      {{"sync"}, "unchanged (its forms are in step already)"},
      {{"sync", "--mode", "1"}, "unchanged (its forms are in step already)"},
  };
  // The rows share one file and none may save it, so they can run in any order; one that did save
  // would fail its own checks and those of the rows after it.
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(file.string());
    SCOPED_TRACE(Shown(args));
    const ProcessResult run = Concord(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, file.string() + ": " + c.says + "\n");
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_TRUE(SameTime(ModifiedAt(file), modified));
  }
  // An explicit ModifyDate is a change, even of the stamp alone.
  const ProcessResult dated = Concord({"write", "ModifyDate=2001:02:03 04:05:06", file.string()});
  // This comes last because it does save the file, which would spoil the bytes and time the rows
  // above compare against.
  EXPECT_EQ(dated.out, file.string() + ": written\n") << dated.err;
}

TEST_F(ToolTest, DryRunShowsEachFormsOldAndNewValueAndSavesNothing) {
  struct Case {
    std::vector<std::string> args;
    bool synced;                     // on the synchronised sample, else on the raw one
    std::vector<std::string> lines;  // among the lines after the first
  };
  // Each expected line names the property, then each form with its old and new value, and forms
  // that do not change are left out: a Rating change shows XMP alone, while City shows XMP and
  // IPTC. The sync rows need the raw sample, because a synchronised one would have nothing to
  // report.
  const Case cases[] = {
      {{"write", "--dry-run", "Rating=5"}, true, {"  Rating: XMP \"3\" -> \"5\""}},
      {{"write", "--dry-run", "--add", "Keywords=river"},
       true,
       // IPTC keeps the first keyword alone once the list is written.
       {"  Keywords: XMP [\"market\", \"Lyon\", \"morning\"] -> [\"market\", \"Lyon\", "
        "\"morning\", \"river\"]; IPTC [\"market\", \"Lyon\", \"morning\"] -> [\"market\", "
        "\"Lyon\", \"morning\", \"river\"]"}},
      {{"remove", "--dry-run", "City"},
       true,
       {"  City: XMP \"Lyon\" -> (none); IPTC \"Lyon\" -> (none)"}},
      {{"sync", "--dry-run"},
       false,
       {"  Creator: Exif [\"A. Example\"] -> [\"Ann Example\"]",
        "  IPTC digest: differs -> matches"}},
      {{"sync", "--dry-run", "--mode", "0"}, false, {"  IPTC: the block and its digest removed"}},
  };
  for (const Case& c : cases) {
    // The file is prepared anew for each row, so no row relies on the one before it having saved
    // nothing.
    const fs::path file = c.synced ? SyncedSample() : Sample();
    const std::string before = ReadBytes(file);
    std::vector<std::string> args = c.args;
    args.push_back(file.string());
    SCOPED_TRACE(Shown(args));
    const ProcessResult run = Concord(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // lines[0] is read next, which is undefined on an empty vector, so the test stops here if
    // nothing was printed.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], file.string() + ": would change (--dry-run: nothing saved):");
    // Whole lines are compared, including the two leading blanks, but their position is free and
    // other lines may stand between them.
    for (const std::string& line : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                          << run.out;
    }
    EXPECT_EQ(ReadBytes(file), before);
  }
}

// --- where the result goes ----------------------------------------------------

TEST_F(ToolTest, OutputGoesToANewFileAndLeavesTheOriginal) {
  const fs::path a = SyncedSample("a.jpg");
  const fs::path b = SyncedSample("b.jpg");
  const std::string original = ReadBytes(a);
  struct Case {
    const char* what;
    std::vector<std::string> args;  // OUT and the files come from the row
    int status;
    // The list is cumulative: each row names everything made so far, not only its own output, so a
    // stray file from any row fails that row and the ones after it.
    std::vector<std::string> made;  // what exists afterwards under dir_/out*
    const char* says;               // in the output or the error
  };
  const std::string out_file = (dir_ / "out.jpg").string();
  const std::string out_dir = (dir_ / "outdir").string();
  // The order of the rows matters. The second needs the out.jpg made by the first, and the fourth
  // needs the outdir/a.jpg made by the third. In the third row outdir does not exist yet; it has
  // to be created because two files are given.
  const Case cases[] = {
      {"one file", {"write", "-o", out_file, "Rating=5", a.string()}, 0, {"out.jpg"}, "written to"},
      {"an existing file is never overwritten",
       {"write", "-o", out_file, "Rating=1", a.string()},
       1,
       {"out.jpg"},
       "exists already"},
      {"several files go into a directory",
       {"write", "--output", out_dir, "Rating=2", a.string(), b.string()},
       0,
       {"out.jpg", "outdir", "outdir/a.jpg", "outdir/b.jpg"},
       "written to"},
      {"an unchanged file is copied",
       {"sync", "-o", out_dir + "/", a.string()},
       1,  // outdir/a.jpg exists from the row above
       {"out.jpg", "outdir", "outdir/a.jpg", "outdir/b.jpg"},
       "exists already"},
      {"unchanged, to a new name",
       {"sync", "-o", (dir_ / "copy.jpg").string(), a.string()},
       0,
       {"copy.jpg", "out.jpg", "outdir", "outdir/a.jpg", "outdir/b.jpg"},
       "unchanged (its forms are in step already); copied to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult run = Concord(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    // Successes and refusals may be reported on different streams, so the two are joined before
    // the search.
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
    std::vector<std::string> made;
    // Directories are entries of their own in this walk, which is why "outdir" is in the expected
    // lists next to its files. The iterator promises no order, hence the sort below.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = fs::relative(entry.path(), dir_).string();
      // The names are relative to dir_, so this drops only the two originals at the top;
      // "outdir/a.jpg" is a different string and stays in the list.
      if (name != "a.jpg" && name != "b.jpg") made.push_back(name);
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(ReadBytes(a), original) << "the original changed";
  }
  // The value 5 also proves that the refused second row, which asked for Rating=1, left the
  // existing output as it was.
  EXPECT_EQ(ExifToolTags(out_file).at("XMP-xmp:Rating"), "5");
  EXPECT_EQ(ExifToolTags(dir_ / "outdir" / "b.jpg").at("XMP-xmp:Rating"), "2");
  // A file with nothing to change is copied byte for byte rather than written out again.
  EXPECT_EQ(ReadBytes(dir_ / "copy.jpg"), original);

  // A walked directory's files keep their places below it; a file that
  // fails leaves no directory made for it.
  SyncedSample("tree/sub/deeper/c.jpg");
  SyncedSample("tree/d.jpg");
  fs::create_directories(dir_ / "tree/sub/bad");
  // The text opens with the two bytes that start a JPEG, so it can pass for one at first sight and
  // fails only when the rest is read. The blank after \xd8 also ends the hex escape.
  WriteBytes(dir_ / "tree/sub/bad/e.jpg", "\xff\xd8 not really a JPEG");
  const ProcessResult tree =
      Concord({"write", "-o", (dir_ / "copies").string(), "Rating=4", (dir_ / "tree").string()});
  // One bad file makes the status 1 although the other two are written; the walk does not stop at
  // the failure.
  EXPECT_EQ(tree.status, 1) << tree.out << tree.err;
  std::vector<std::string> copies;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "copies"))
    copies.push_back(fs::relative(entry.path(), dir_ / "copies").string());
  std::sort(copies.begin(), copies.end());
  // tree/d.jpg becomes copies/d.jpg, so the name of the walked directory itself is not repeated.
  // "sub/bad" is missing because its only file failed, while "sub" is there for the sake of
  // deeper/c.jpg.
  EXPECT_EQ(copies, (std::vector<std::string>{"d.jpg", "sub", "sub/deeper", "sub/deeper/c.jpg"}));

  // A change that fails leaves no output behind.
  const fs::path broken = dir_ / "broken.jpg";
  WriteBytes(broken, "\xff\xd8 not really a JPEG");
  const ProcessResult failed =
      Concord({"write", "-o", (dir_ / "never.jpg").string(), "Rating=1", broken.string()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "never.jpg"));
}

// What exiftool's users type: its words for what concord does anyway are
// taken, and a one-letter option never takes the rest of a word, so that a
// misread word never names a file to write.
TEST_F(ToolTest, ExiftoolHabitsAreTakenAndNoWordIsMisread) {
  const fs::path file = SyncedSample("f.jpg");
  Sample("tree/sub/g.jpg");
  Sample("tree/h.jpg");
  const std::string tree = (dir_ / "tree").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // in the output or the error
  };
  // The rows run in order on f.jpg: Rating becomes 2, then 3; the refused rows with 4 and 5 must
  // not reach it, and the "-o=" row puts its 4 into copy.jpg only. In the tree row "-r" comes
  // after "--no-recurse" and wins, so sub/g.jpg is found, and the upper-case JPG matches its
  // lower-case extension.
  const Case cases[] = {
      {{"write", "-overwrite_original", "Rating=2", file.string()}, 0, ": written"},
      {{"write", "-overwrite_original_in_place", "Rating=3", file.string()}, 0, ": written"},
      {{"write", "-oFOO.jpg", "Rating=4", file.string()},
       2,
       "'-oFOO.jpg': give -o FOO.jpg or -o=FOO.jpg (a one-letter option never takes the rest of "
       "a word)"},
      {{"write", "-o=" + (dir_ / "copy.jpg").string(), "Rating=4", file.string()}, 0, "written to"},
      {{"write", "-overwrite_original", "--backup", "Rating=5", file.string()},
       2,
       "give one of them"},
      {{"read", "-j", file.string()}, 0, "\"SourceFile\""},
      {{"read", "--json", "--no-recurse", "-r", "-ext", "JPG", tree}, 0, "sub/g.jpg"},
      {{"read", "-qv", file.string()}, 2, "one-letter options are given one at a time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const ProcessResult run = Concord(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
  }
  std::vector<std::string> made;
  // This listing does not descend, so "tree" counts as one entry. filename() returns a path, which
  // converts to std::string by itself on POSIX systems.
  for (const auto& entry : fs::directory_iterator(dir_)) made.push_back(entry.path().filename());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"copy.jpg", "f.jpg", "tree"}))
      << "a word was taken for a file to write, or a backup was left";
  // 3 is the value of the last write in place that was accepted, so neither refused command
  // changed the file before it was turned down.
  EXPECT_EQ(ExifToolTags(file).at("XMP-xmp:Rating"), "3");
  EXPECT_EQ(ExifToolTags(dir_ / "copy.jpg").at("XMP-xmp:Rating"), "4");
}

TEST_F(ToolTest, BackupKeepsTheFirstOriginal) {
  const fs::path file = SyncedSample();
  const std::string original = ReadBytes(file);
  // The suffix goes after the whole name, extension included: x.jpg is kept as x.jpg_original,
  // next to the file.
  const fs::path backup = file.string() + "_original";
  const ProcessResult first = Concord({"write", "--backup", "Rating=5", file.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("the original is kept as " + backup.string()), std::string::npos)
      << first.out;
  EXPECT_EQ(ReadBytes(backup), original);
  const ProcessResult second = Concord({"write", "--backup", "Rating=1", file.string()});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("the existing backup " + backup.string() + " was kept"),
            std::string::npos)
      << second.out;
  // After the second write the backup still holds the bytes from before the first. Had it been
  // replaced, it would contain the version with Rating 5 and the true original would be lost.
  EXPECT_EQ(ReadBytes(backup), original);
  // Nothing to change: no backup is made.
  const fs::path other = SyncedSample("other.jpg");
  // The sample holds Rating 3 already, so this write changes nothing.
  ASSERT_EQ(Concord({"write", "--backup", "Rating=3", other.string()}).status, 0);
  EXPECT_FALSE(fs::exists(other.string() + "_original"));
}

TEST_F(ToolTest, PreserveMtimeKeepsTheModificationTime) {
  struct Case {
    std::vector<std::string> options;
    bool kept;
  };
  const Case cases[] = {
      {{}, false},
      {{"-P"}, true},
      {{"--preserve-mtime"}, true},
  };
  for (const Case& c : cases) {
    const fs::path file = SyncedSample();
    // Without the old time a save right after the file was made could leave much the same time,
    // and the row without options could not tell a kept time from a new one.
    MakeOld(file);
    const timespec before = ModifiedAt(file);
    std::vector<std::string> args = {"write", "Rating=5"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file.string());
    SCOPED_TRACE(Shown(args));
    ASSERT_EQ(Concord(args).status, 0);
    // The comparison runs both ways: the row with no options must show a changed time, which
    // proves that the check can notice a save at all.
    EXPECT_EQ(SameTime(ModifiedAt(file), before), c.kept);
    // Confirms that the file was really written, since a time that stayed the same would also
    // result from a command that did nothing.
    EXPECT_EQ(ExifToolTags(file).at("XMP-xmp:Rating"), "5");
  }
  // With -o the new file gets the original's time.
  const fs::path file = SyncedSample("source.jpg");
  MakeOld(file);
  const fs::path out = dir_ / "copy.jpg";
  ASSERT_EQ(Concord({"write", "-P", "-o", out.string(), "Rating=2", file.string()}).status, 0);
  // The new file is compared with its source, which was aged above, so a copy that kept the time
  // of its own making would differ by years.
  EXPECT_TRUE(SameTime(ModifiedAt(out), ModifiedAt(file)));
}

// --- what is printed ------------------------------------------------------------

TEST_F(ToolTest, QuietPrintsOnlyErrorsAndVerboseSaysWhy) {
  const fs::path raw = Sample("raw.jpg");
  const fs::path synced = SyncedSample();
  const fs::path bare = dir_ / "bare.jpg";
  // A copy of the sample without its metadata, for the rows that need a file holding no date yet.
  WriteBytes(bare, StripMetadata(ReadBytes(kSample)));
  struct Case {
    std::vector<std::string> args;
    bool out_empty;
    std::vector<std::string> err_has;
    std::vector<std::string> err_lacks;
  };
  // Some rows create their files while the table is being built, so all of them exist before the
  // first command runs. The second row names two files, which would normally bring a summary; the
  // missing "concord: " shows that -q drops it. The last two rows differ only in -v, so the result
  // code can come from nothing else.
  const Case cases[] = {
      {{"write", "-q", "Rating=5", synced.string()}, true, {}, {}},
      {{"sync", "-q", synced.string(), raw.string()}, true, {}, {"concord: "}},
      {{"check", "-q", synced.string()}, true, {}, {}},
      {{"read", "-v", Sample("stale.jpg").string()},
       false,
       {"stale.jpg: IPTC digest differs",
        "stale.jpg: Description from IPTC: the IPTC digest differs",
        "stale.jpg: Creator from XMP: the IPTC digest differs, but IPTC still holds XMP's items",
        "stale.jpg: Rating from XMP: the only form that holds it"},
       {}},
      {{"write", "-v", "City=Paris", SyncedSample("city.jpg").string()},
       false,
       {"city.jpg: IPTC digest matches",
        "city.jpg: wrote City: XMP \"Lyon\" -> \"Paris\"; IPTC \"Lyon\" -> \"Paris\""},
       {}},
      // Result codes only with -v.
      {{"write", "--form", "exif", "DateTimeOriginal=2020:01:01 00:00:00", bare.string()},
       true,
       {"needs the rest of the date"},
       {"(0x"}},
      {{"write", "-v", "--form", "exif", "DateTimeOriginal=2020:01:01 00:00:00", bare.string()},
       true,
       {"(0x80"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    const ProcessResult run = Concord(c.args);
    EXPECT_EQ(run.out.empty(), c.out_empty) << run.out;
    // Both lists are optional: a row that leaves them empty checks only whether the standard
    // output is empty.
    for (const std::string& has : c.err_has) {
      EXPECT_NE(run.err.find(has), std::string::npos) << has << "\n" << run.err;
    }
    for (const std::string& lacks : c.err_lacks) {
      EXPECT_EQ(run.err.find(lacks), std::string::npos) << lacks << "\n" << run.err;
    }
  }
}

TEST_F(ToolTest, JsonStaysValidUtf8WhateverTheFileName) {
  // A file name on Linux is a string of bytes and need not be valid UTF-8, while JSON must be. The
  // name mixes a valid two-byte letter with a byte that cannot occur in UTF-8, to show that only
  // the bad one is replaced.
  const std::string name = "caf\xc3\xa9-\xff.jpg";  // é is good UTF-8, 0xFF is not
  const fs::path file = Sample(name);
  for (const char* command : {"read", "check"}) {
    SCOPED_TRACE(command);
    const ProcessResult run = Concord({command, "--json", file.string()});
    // The whole output is checked, not just the name, so a raw byte slipping through in any other
    // field fails too.
    EXPECT_TRUE(concord::formats::IsValidUtf8(run.out)) << run.out;
    // The bad byte becomes EF BF BD, the UTF-8 form of the replacement character U+FFFD, and the
    // valid letter stays as it is. That loses the real name, which is why a second field is
    // needed.
    EXPECT_NE(run.out.find("\"SourceFile\": \"" + (dir_ / "caf\xc3\xa9-\xef\xbf\xbd.jpg").string() +
                           "\""),
              std::string::npos)
        << run.out;
    // Here every byte outside ASCII is percent-encoded, so the exact name can be recovered: C3 A9
    // gives %C3%A9 and FF gives %FF.
    EXPECT_NE(run.out.find("\"SourceFileRaw\": \"" + dir_.string() + "/caf%C3%A9-%FF.jpg\""),
              std::string::npos)
        << run.out;
  }
  // A good name has no second field.
  EXPECT_EQ(Concord({"read", "--json", Sample().string()}).out.find("SourceFileRaw"),
            std::string::npos);
  // Nothing readable still gives an array.
  const ProcessResult none = Concord({"read", "--json", (dir_ / "missing.jpg").string()});
  EXPECT_EQ(none.status, 1);
  // A script that parses the output gets valid JSON even when every file failed; the status of 1
  // carries the failure.
  EXPECT_EQ(none.out, "[]\n");
}

// --- which files ---------------------------------------------------------------

TEST_F(ToolTest, FileListsComeFromAPipeOrAFile) {
  const fs::path a = Sample("list/a.jpg");
  const fs::path b = Sample("list/sub dir/b.jpg");
  Sample("walked/c.jpg");
  // The list mixes what real lists contain: a comment, an empty line, a path with a blank in it
  // and a Windows line end. Exactly two paths must come out, so the blank must not split a name
  // and the carriage return must not become part of one.
  const std::string list = a.string() + "\n# a comment\n\n" + b.string() + "\r\n";
  WriteBytes(dir_ / "files.txt", (dir_ / "walked").string() + "\n");
  struct Case {
    std::vector<std::string> args;
    // Without a value no input is supplied, as in the row that reads its list from a file.
    std::optional<std::string> input;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{"read", "--json", "-@", "-"}, list, {a.string(), b.string()}},
      {{"read", "--json", "--files-from", "-"}, list, {a.string(), b.string()}},
      // Named operands first, then the list; a directory in a list is walked.
      {{"read", "--json", "-@", (dir_ / "files.txt").string(), a.string()},
       std::nullopt,
       {a.string(), (dir_ / "walked" / "c.jpg").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.args));
    SpawnOptions options;
    options.input = c.input;
    const ProcessResult run = Concord(c.args, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SourceFiles(run.out), c.files) << run.out;
    // The summary is built from the row's own count, so two files give "2 files: 2 read". The
    // plural is fixed here; a row with a single file would need "1 file" instead.
    EXPECT_EQ(run.err, "concord: " + std::to_string(c.files.size()) +
                           " files: " + std::to_string(c.files.size()) + " read\n");
  }
  // A list that cannot be read is refused with status 2, like a bad value, rather than counted as
  // one failed file.
  const ProcessResult missing = Concord({"read", "-@", (dir_ / "no-such-list").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the file list"), std::string::npos) << missing.err;
}

TEST_F(ToolTest, AWalkTakesTheFormatTableRestrictedByExtensionAndDepth) {
  for (const char* name :
       {"a.jpg", "b.JPEG", "c.tif", "d.dng", "e.png", "notes.txt", "sub/f.jpe", "sub/g.TIFF"}) {
    Sample(std::string("tree/") + name);
  }
  const std::string tree = (dir_ / "tree").string();
  // Takes the names by value and changes that copy, so each row can pass a plain list and get back
  // full paths below the tree.
  const auto in_tree = [&](std::vector<std::string> names) {
    for (std::string& name : names) name = tree + "/" + name;
    return names;
  };
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> files;
    // The counts add up to the eight files made. With "--ext jpg", 1 is read, 1 is no photo and 6
    // are excluded. With "--no-recurse", 5 are read, 1 is no photo and the two files below sub are
    // not counted, only the directory as 1.
    const char* summary;
  };
  // The store tells formats apart by their content: the sample JPEG under
  // every name reads as the JPEG it is.
  const Case cases[] = {
      {{},
       in_tree({"a.jpg", "b.JPEG", "c.tif", "d.dng", "e.png", "sub/f.jpe", "sub/g.TIFF"}),
       "concord: 7 files: 7 read; skipped 1: 1 not a photo by extension"},
      {{"--ext", "jpg"},
       in_tree({"a.jpg"}),
       "concord: 1 file: 1 read; skipped 7: 1 not a photo by extension, 6 excluded by --ext"},
      {{"--ext", ".JPEG", "--ext=Jpe"},
       in_tree({"b.JPEG", "sub/f.jpe"}),
       "concord: 2 files: 2 read; skipped 6: 1 not a photo by extension, 5 excluded by --ext"},
      {{"--ext", "dng"},
       in_tree({"d.dng"}),
       "concord: 1 file: 1 read; skipped 7: 1 not a photo by extension, 6 excluded by --ext"},
      {{"--no-recurse"},
       in_tree({"a.jpg", "b.JPEG", "c.tif", "d.dng", "e.png"}),
       "concord: 5 files: 5 read; skipped 2: 1 not a photo by extension, 1 subdirectory not "
       "walked (--no-recurse)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"read", "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(tree);
    SCOPED_TRACE(Shown(args));
    const ProcessResult run = Concord(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // An extension is matched as written apart from its case and a leading dot: "jpg" does not
    // bring in b.JPEG, while ".JPEG" does.
    EXPECT_EQ(SourceFiles(run.out), c.files);
    EXPECT_EQ(run.err, std::string(c.summary) + "\n");
  }
  // A file named on the command line is tried whatever its extension.
  const ProcessResult named = Concord({"read", "--ext", "tif", tree + "/e.png"});
  // The filter names tif and the file is a png, yet it is read: --ext restricts walks, not
  // operands.
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_NE(named.out.find("Rating"), std::string::npos);
}

TEST_F(ToolTest, TheBatchSummarySaysWhatBecameOfEveryFile) {
  SyncedSample("batch/a.jpg");
  Sample("batch/b.jpg");
  WriteBytes(dir_ / "batch" / "broken.jpg", "\xff\xd8 not really a JPEG");
  WriteBytes(dir_ / "batch" / "notes.txt", "not a picture");
  // A named pipe with a photo's extension gets past the extension test. Opening one for reading
  // normally blocks until a writer appears, so the walk has to tell it by its type and skip it, or
  // the command would hang.
  ASSERT_EQ(mkfifo((dir_ / "batch" / "pipe.jpg").c_str(), 0644), 0);
  // The two skipped entries are notes.txt and pipe.jpg. They are not part of the "3 files", which
  // are a.jpg, b.jpg and broken.jpg.
  const std::string skipped = "; skipped 2: 1 not a photo by extension, 1 not a regular file";
  struct Case {
    std::vector<std::string> args;
    std::string summary;  // empty: none
  };
  // The order of the sync rows matters. The dry run says 1 would change, and the real sync after
  // it still finds that one, so nothing was saved; the second sync then finds both good files
  // unchanged. An earlier sync would break the counts of the check row.
  const Case cases[] = {
      {{"read"}, "3 files: 2 read, 1 failed" + skipped},
      {{"check"}, "3 files: 1 in step, 1 with problems, 1 failed" + skipped},
      {{"sync", "--dry-run"}, "3 files: 1 would change, 1 unchanged, 1 failed" + skipped},
      {{"sync"}, "3 files: 1 changed, 1 unchanged, 1 failed" + skipped},
      {{"sync"}, "3 files: 2 unchanged, 1 failed" + skipped},
      {{"sync", "-q"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back((dir_ / "batch").string());
    SCOPED_TRACE(Shown(args));
    const ProcessResult run = Concord(args);
    // broken.jpg fails in every row, so the status is 1 throughout, even under -q and in a dry
    // run.
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("broken.jpg: "), std::string::npos) << run.err;
    if (c.summary.empty()) {
      // With -q the one line left is the error about broken.jpg; the summary is dropped but the
      // failure is still told.
      EXPECT_EQ(lines.size(), 1u) << run.err;
    } else {
      EXPECT_EQ(lines.back(), "concord: " + c.summary);
    }
  }
  // One file named alone gets no summary.
  EXPECT_EQ(Concord({"read", (dir_ / "batch" / "a.jpg").string()}).err, "");
}

// --- what ships --------------------------------------------------------------

TEST_F(ToolTest, TheManualPageAndTheHelpCoverEveryOptionAndProperty) {
  const ProcessResult man = Concord({"--generate", "man"});
  ASSERT_EQ(man.status, 0) << man.err;
  EXPECT_EQ(man.out.rfind(".TH CONCORD 1 ", 0), 0u);
  const ProcessResult properties = Concord({"--help", "properties"});
  ASSERT_EQ(properties.status, 0);
  for (const char* option :
       {"files-from", "ext", "recurse", "no-recurse", "jobs", "quiet", "verbose", "json", "form",
        "mode", "add", "remove", "dry-run", "output", "backup", "preserve-mtime", "help"}) {
    // Builds the option as the page prints it in bold: "dry-run" becomes \fB\-\-dry\-run\fR. Each
    // hyphen is escaped because roff may otherwise print it as a typographic hyphen, which cannot
    // be searched for or pasted as an option.
    std::string roff = "\\fB\\-\\-";
    for (const char* c = option; *c != '\0'; ++c)
      roff += *c == '-' ? std::string("\\-") : std::string(1, *c);
    // The closing font change ends the match, so an option cannot pass merely because a longer one
    // begins with the same letters.
    roff += "\\fR";
    EXPECT_NE(man.out.find(roff), std::string::npos) << option;
  }
  for (const char* property :
       {"Copyright", "Creator", "Description", "Keywords", "DateTimeOriginal", "CreateDate",
        "ModifyDate", "Orientation", "Rating", "City", "State", "Country", "Location",
        "LocationCreated"}) {
    // Each property must head a tagged paragraph of its own. The closing \fR keeps "Location" from
    // being satisfied by the entry for "LocationCreated".
    EXPECT_NE(man.out.find(std::string(".TP\n\\fB") + property + "\\fR"), std::string::npos)
        << property;
    EXPECT_NE(properties.out.find("\n" + std::string(property)), std::string::npos) << property;
  }
  // The rules a user of another MWG reader must know.
  for (const char* rule :
       {"photoshop:CreateDate", "photoshop:DateCreated", "Exif sub-directory", "without a blank"}) {
    EXPECT_NE(properties.out.find(rule), std::string::npos) << rule;
  }
}

TEST_F(ToolTest, BashCompletesCommandsOptionsValuesAndProperties) {
  // The script comes from the build and may be absent, so the test is skipped then instead of
  // failing.
  if (kCompletion == nullptr || !fs::exists(kCompletion)) GTEST_SKIP() << "no completion script";
  struct Case {
    std::vector<std::string> words;  // the last one is being completed
    std::vector<std::string> offered;
  };
  // The same word completes differently by command: write needs a value, so "Rat" gives "Rating="
  // with the equals sign, while remove takes bare names, so "Coun" gives "Country". The "-q" row
  // puts an option before the command, which the script must step over to find "check".
  const Case cases[] = {
      {{"concord", "wr"}, {"write"}},
      {{"concord", "read", "--fo"}, {"--follow-links", "--form"}},
      {{"concord", "read", "--form", ""}, {"xmp", "exif", "iptc"}},
      {{"concord", "-q", "check", "--ext", "ti"}, {"tif", "tiff"}},
      {{"concord", "write", "Rat"}, {"Rating="}},
      {{"concord", "remove", "Coun"}, {"Country"}},
      {{"concord", "sync", "--dry"}, {"--dry-run"}},
      {{"concord", "read", "-ext", "ti"}, {"tif", "tiff"}},
      {{"concord", "write", "-overwrite_"},
       {"-overwrite_original", "-overwrite_original_in_place"}},
  };
  for (const Case& c : cases) {
    std::string words;
    // The quotes keep an empty last word as an element of its own, which is how bash presents a
    // completion asked for after a blank. A word with a single quote in it would break the script.
    for (const std::string& word : c.words) words += " '" + word + "'";
    SCOPED_TRACE(words);
    // Does by hand what bash does when Tab is pressed: fills COMP_WORDS, sets COMP_CWORD to the
    // index of the word being completed, calls the function and prints COMPREPLY one entry to a
    // line. The index counts from 0, so {"concord", "wr"} gives 1.
    const std::string script = "source '" + std::string(kCompletion) + "'; COMP_WORDS=(" + words +
                               "); COMP_CWORD=" + std::to_string(c.words.size() - 1) +
                               "; _concord; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const ProcessResult run = Spawn({"bash", "-c", script}, OnPath());
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> offered = Lines(run.out);
    std::vector<std::string> want = c.offered;
    // Both lists are sorted because only the set of offers matters; an offer too many or too few
    // still fails the comparison.
    std::sort(offered.begin(), offered.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(offered, want) << run.out << run.err;
  }
}

}  // namespace
