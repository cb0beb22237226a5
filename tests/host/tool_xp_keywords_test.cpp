// SPDX-License-Identifier: MIT
// XPKeywords, Windows' flat keywords in the first image directory, kept in
// step with the keyword tree where a file has the tag, in each container
// written in place (JPEG, TIFF, PNG, WebP): adding a path adds its leaf
// (and its ancestors when asked), removing the last path with a leaf takes
// the leaf out, a keyword of no path stays, check reports a missing leaf
// and sync fills it. A file without the tag never gets one; a tag that is
// no UCS-2 text is reported and its bytes stay as they were. Every edit
// leaves the maker note where it was. The tag's bytes are read back with
// exiv2 and, where installed, ExifTool, as Windows and ExifTool read them;
// another program's IPTC edit that takes a path out takes its leaf out too;
// a camera raw's tag is only read and never reported. The files come from
// tests/data/xp_keyword_files.py.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// The tag's value as exiv2 reads it, byte for byte; nullopt without one.
std::optional<std::string> XpBytes(const fs::path& file) {
  auto image = Exiv2::ImageFactory::open(file.string());
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.XPKeywords"));
  if (it == exif.end()) return std::nullopt;
  std::string bytes(static_cast<size_t>(it->size()), '\0');
  it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
  return bytes;
}

// The text as Windows writes it: UTF-16 little-endian, ended by a NUL (the
// texts of these tests are ASCII).
std::string Ucs2(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out + std::string(2, '\0');
}

// Where the maker note lies from the TIFF header of the Exif block, which
// an edit of the first directory must not move; and its bytes.
std::pair<size_t, std::string> MakerNote(const fs::path& file) {
  const std::string bytes = ReadBytes(file);
  const size_t header = bytes.find(std::string("II*\0", 4));
  const size_t note = bytes.find("CONCORD-MN");
  if (header == std::string::npos || note == std::string::npos) return {0, {}};
  return {note - header, bytes.substr(note, 64)};
}

class XpFileTest : public GeneratedFileTest {
 protected:
  XpFileTest() : GeneratedFileTest("xp_keyword_files.py") {}
};

// --- the cases, in every container -------------------------------------------

struct XpCase {
  const char* label;
  const char* kase;               // of xp_keyword_files.py
  std::vector<std::string> args;  // the command, before the file
  const char* says_before;        // what check says first (nullptr: all forms agree)
  const char* tree;               // HierarchicalKeywords after it
  const char* keywords;           // Keywords after it
  // XPKeywords after it, as ExifTool reads it; nullptr: the file has no
  // tag; "=": the tag's bytes as they were.
  const char* xp;
};

const XpCase kCases[] = {
    {"add",
     "xp",
     {"write", "--add", "HierarchicalKeywords=Places|France|Lyon"},
     nullptr,
     "Places|France|Paris, People|Ann, Places|France|Lyon",
     "Paris, Ann, Lyon",
     "Paris;Ann;Holiday;Lyon"},
    {"add_with_ancestors",
     "xp",
     {"write", "--add", "HierarchicalKeywords=Places|France|Lyon", "--with-ancestors"},
     nullptr,
     "Places|France|Paris, People|Ann, Places|France|Lyon",
     "Paris, Ann, Lyon, Places, France",
     "Paris;Ann;Holiday;Lyon;Places;France"},
    // The leaf goes with the last path that ends in it; "Holiday", which
    // ends none, stays.
    {"remove",
     "xp",
     {"write", "--remove", "HierarchicalKeywords=People|Ann"},
     nullptr,
     "Places|France|Paris",
     "Paris",
     "Paris;Holiday"},
    {"remove_the_tree",
     "xp",
     {"remove", "HierarchicalKeywords"},
     nullptr,
     "(none)",
     "(none)",
     "Holiday"},
    {"sync_fills_the_missing_leaf",
     "xp_missing",
     {"sync"},
     "lr:hierarchicalSubject [\"Places|France|Paris\", \"People|Ann\"], mwg-kw:Keywords "
     "[\"Places|France|Paris\", \"People|Ann\"], Keywords [\"Paris\", \"Ann\"], XPKeywords "
     "[\"Ann\", \"Holiday\"]",
     "Places|France|Paris, People|Ann",
     "Paris, Ann",
     "Ann;Holiday;Paris"},
    {"never_made",
     "no_xp",
     {"write", "--add", "HierarchicalKeywords=Places|France|Lyon", "--with-ancestors"},
     nullptr,
     "Places|France|Paris, People|Ann, Places|France|Lyon",
     "Paris, Ann, Lyon, Places, France",
     nullptr},
    {"odd_bytes_left_as_they_are",
     "xp_odd",
     {"write", "--add", "HierarchicalKeywords=Places|France|Lyon"},
     "HierarchicalKeywords: XPKeywords holds an odd number of bytes (19), which is no UCS-2 "
     "text; it is left as it is",
     "Places|France|Paris, People|Ann, Places|France|Lyon",
     "Paris, Ann, Lyon",
     "="},
    {"lone_surrogate_left_as_it_is",
     "xp_surrogate",
     {"sync"},
     "HierarchicalKeywords: XPKeywords holds the code unit 0xD83D at byte 18, half of a pair "
     "without the other",
     "Places|France|Paris, People|Ann",
     "Paris, Ann",
     "="},
};

void PrintTo(const XpCase& c, std::ostream* os) { *os << c.label; }

class XpCaseTest : public XpFileTest,
                   public ::testing::WithParamInterface<std::tuple<XpCase, const char*>> {};

TEST_P(XpCaseTest, KeepsXpKeywordsInStepWhereTheFileHasThem) {
  const XpCase& c = std::get<0>(GetParam());
  const fs::path file = Made(c.kase, std::string("photo") + std::get<1>(GetParam()));
  const std::optional<std::string> xp_before = XpBytes(file);
  const auto note_before = MakerNote(file);
  ASSERT_FALSE(note_before.second.empty());

  const ProcessResult before = Concord({"check", file.string()});
  if (c.says_before == nullptr) {
    EXPECT_EQ(before.status, 0) << before.out;
  } else {
    EXPECT_EQ(before.status, 1);
    EXPECT_NE(before.out.find(c.says_before), std::string::npos) << before.out;
  }

  std::vector<std::string> args = c.args;
  args.push_back(file.string());
  const ProcessResult run = Concord(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto read = Read(file);
  EXPECT_EQ(TagOrNone(read, "HierarchicalKeywords"), c.tree);
  EXPECT_EQ(TagOrNone(read, "Keywords"), c.keywords);

  const std::optional<std::string> xp_after = XpBytes(file);
  const bool left = std::string(c.xp == nullptr ? "" : c.xp) == "=";
  if (c.xp == nullptr) {
    EXPECT_FALSE(xp_after.has_value());
  } else if (left) {
    EXPECT_EQ(xp_after, xp_before);
  } else {
    EXPECT_EQ(xp_after, Ucs2(c.xp));
  }
  // The tree is in step after the change; a tag that is no text is still
  // said, and only that.
  const ProcessResult after = Concord({"check", file.string()});
  if (left) {
    EXPECT_EQ(after.status, 1);
    EXPECT_EQ(Lines(after.out).size(), 1u) << after.out;
    EXPECT_NE(after.out.find("XPKeywords holds"), std::string::npos) << after.out;
  } else {
    EXPECT_EQ(after.status, 0) << after.out;
  }
  EXPECT_EQ(MakerNote(file), note_before);

  if (!ExifToolInstalled()) return;
  const ProcessResult exiftool = ExifTool({"-b", "-XPKeywords", file.string()});
  if (c.xp == nullptr) {
    EXPECT_EQ(exiftool.out, "");
  } else if (!left) {
    EXPECT_EQ(exiftool.out, c.xp);
  }
  // ExifTool finds the maker note it found before, and no new warning.
  const ProcessResult warnings = ExifTool({"-a", "-s3", "-Warning", file.string()});
  EXPECT_EQ(warnings.out, "[minor] Unrecognized MakerNotes\n") << warnings.out;
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<XpCase, const char*>>& info) {
  return std::string(std::get<0>(info.param).label) + "_" + (std::get<1>(info.param) + 1);
}

INSTANTIATE_TEST_SUITE_P(Containers, XpCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(".jpg", ".tif", ".png", ".webp")),
                         CaseName);

// Another program took a leaf out of the IPTC keywords (the digest
// differs): its one path leaves the tree, and the leaf leaves XPKeywords
// with it. Only the containers that hold IPTC.
const XpCase kIptcCases[] = {
    {"another_programs_iptc_edit",
     "xp_iptc_edited",
     {"sync"},
     "XPKeywords [\"Paris\", \"Ann\"]",
     "People|Ann",
     "Ann",
     "Ann"},
};

INSTANTIATE_TEST_SUITE_P(IptcContainers, XpCaseTest,
                         ::testing::Combine(::testing::ValuesIn(kIptcCases),
                                            ::testing::Values(".jpg", ".tif")),
                         CaseName);

// --- check's JSON, and a camera raw -------------------------------------------

TEST_F(XpFileTest, CheckJsonGivesXpKeywordsAsAList) {
  const fs::path file = Made("xp_missing", "photo.jpg");
  const ProcessResult json = Concord({"check", "--json", file.string()});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"XPKeywords\": [\"Ann\",\"Holiday\"]"), std::string::npos) << json.out;
}

// A raw original is never written: its XPKeywords is neither kept in step
// nor reported, and the sidecar, which holds no Exif, takes the tree.
TEST_F(XpFileTest, ARawOriginalsXpKeywordsAreLeftAloneAndNotReported) {
  const fs::path raw = Made("xp_missing", "photo.nef");
  const std::string bytes = ReadBytes(raw);
  const ProcessResult check = Concord({"check", raw.string()});
  EXPECT_EQ(check.out.find("XPKeywords"), std::string::npos) << check.out;
  ASSERT_EQ(Concord({"sync", raw.string()}).status, 0);
  const ProcessResult run =
      Concord({"write", "--add", "HierarchicalKeywords=Places|France|Lyon", raw.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(raw), bytes);
  EXPECT_EQ(Read(raw).at("HierarchicalKeywords"),
            "Places|France|Paris, People|Ann, Places|France|Lyon");
  const ProcessResult after = Concord({"check", raw.string()});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_EQ(after.out.find("XPKeywords"), std::string::npos) << after.out;
  EXPECT_EQ(XpBytes(raw), Ucs2("Ann; Holiday "));
}

}  // namespace
