// SPDX-License-Identifier: MIT
// Regions through the concord command: a face drawn in one convention
// (MP's top-left corner, mwg-rs's centre) reads back in the other with the
// same rectangle, to 1e-4, as ExifTool reads it, on a photo turned by its
// orientation and on one resized since the regions were drawn; the command
// shows and takes rectangles of the image as shown; the people shown follow
// the faces' names; regions outside the image, drawn on an image of another
// shape or given wrongly are reported or refused, and never repaired. The
// files come from tests/data/tree_files.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// "0.4, 0.35, 0.2, 0.3" or "0.4" to its numbers.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  const char* at = text.c_str();
  while (*at != '\0') {
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    if (end == at) break;
    numbers.push_back(value);
    at = end;
    while (*at == ',' || *at == ' ') ++at;
  }
  return numbers;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want,
                const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " " << i;
}

// The stored rectangle (top-left corner and size) as ExifTool reads each
// form: MP's as it is, mwg-rs's from its centre.
struct Forms {
  std::vector<double> mp;
  std::vector<double> mwg;
  std::string mwg_name, mp_name, people, applied_w, applied_h, unit;
};

Forms ExifToolForms(const fs::path& file) {
  const auto tags = ExifToolTags(file);
  Forms forms;
  forms.mp = Numbers(TagOrNone(tags, "XMP-MP:RegionRectangle"));
  const double x = Numbers(TagOrNone(tags, "XMP-mwg-rs:RegionAreaX")).at(0);
  const double y = Numbers(TagOrNone(tags, "XMP-mwg-rs:RegionAreaY")).at(0);
  const double w = Numbers(TagOrNone(tags, "XMP-mwg-rs:RegionAreaW")).at(0);
  const double h = Numbers(TagOrNone(tags, "XMP-mwg-rs:RegionAreaH")).at(0);
  forms.mwg = {x - w / 2, y - h / 2, w, h};
  forms.mwg_name = TagOrNone(tags, "XMP-mwg-rs:RegionName");
  forms.mp_name = TagOrNone(tags, "XMP-MP:RegionPersonDisplayName");
  forms.people = TagOrNone(tags, "XMP-iptcExt:PersonInImage");
  forms.applied_w = TagOrNone(tags, "XMP-mwg-rs:RegionAppliedToDimensionsW");
  forms.applied_h = TagOrNone(tags, "XMP-mwg-rs:RegionAppliedToDimensionsH");
  forms.unit = TagOrNone(tags, "XMP-mwg-rs:RegionAreaUnit");
  return forms;
}

class RegionFileTest : public GeneratedFileTest {
 protected:
  RegionFileTest() : GeneratedFileTest("tree_files.py") {}
  std::string Regions(const fs::path& file) { return TagOrNone(Read(file), "Regions"); }
};

// --- one convention into the other ------------------------------------------

struct Conversion {
  const char* kase;
  const char* name;
  std::vector<double> stored;  // the rectangle both forms keep, top-left corner
  const char* shown;           // what read shows: the image as shown
};

class RegionConversionTest : public RegionFileTest,
                             public ::testing::WithParamInterface<Conversion> {};

TEST_P(RegionConversionTest, ReadsBackTheSameRectangleInTheOtherConvention) {
  const Conversion& c = GetParam();
  const fs::path file = Made(c.kase);
  EXPECT_EQ(Regions(file), c.shown);
  const ProcessResult before = Concord({"check", file.string()});
  EXPECT_EQ(before.status, 1) << before.out;
  const ProcessResult sync = Concord({"sync", file.string()});
  ASSERT_EQ(sync.status, 0) << sync.err;
  const ProcessResult after = Concord({"check", file.string()});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_EQ(Regions(file), c.shown);
  EXPECT_NE(Concord({"sync", file.string()}).out.find("unchanged"), std::string::npos);
  if (!ExifToolInstalled()) return;
  const Forms forms = ExifToolForms(file);
  ExpectNear(forms.mp, c.stored, "MP:RegionInfo");
  ExpectNear(forms.mwg, c.stored, "mwg-rs:Regions");
  EXPECT_EQ(forms.mwg_name, c.name);
  EXPECT_EQ(forms.mp_name, c.name);
  EXPECT_EQ(forms.people, c.name);
  // mwg-rs in fractions of the image as it is now.
  EXPECT_EQ(forms.applied_w, "16");
  EXPECT_EQ(forms.applied_h, "16");
  EXPECT_EQ(forms.unit, "normalized");
}

const Conversion kConversions[] = {
    {"mp", "Ann", {0.4, 0.35, 0.2, 0.3}, "Ann@0.4,0.35,0.2,0.3,Face"},
    // The rectangles are of the stored image: the orientation turns only
    // what read shows.
    {"mp_rotated6", "Cy", {0.1, 0.2, 0.3, 0.4}, "Cy@0.4,0.1,0.4,0.3,Face"},
    {"mp_rotated8", "Cy", {0.1, 0.2, 0.3, 0.4}, "Cy@0.2,0.6,0.4,0.3,Face"},
    {"mwg_rotated8", "Cy", {0.1, 0.2, 0.3, 0.4}, "Cy@0.2,0.6,0.4,0.3,Face"},
    // Drawn in pixels of a 3200 x 3200 image that was resized since.
    {"resized", "Ann", {0.4, 0.35, 0.2, 0.3}, "Ann@0.4,0.35,0.2,0.3,Face"},
};

INSTANTIATE_TEST_SUITE_P(Files, RegionConversionTest, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.kase); });

// A region given on a turned photo, in the image as shown, lands in both
// forms as the stored image has it.
TEST_F(RegionFileTest, ARegionGivenOnATurnedPhotoIsStoredUnturned) {
  for (const char* kase : {"mp_rotated6", "mp_rotated8"}) {
    SCOPED_TRACE(kase);
    const fs::path file = Made(kase);
    const std::string shown =
        kase == std::string("mp_rotated6") ? "Dee@0.4,0.1,0.4,0.3" : "Dee@0.2,0.6,0.4,0.3";
    ASSERT_EQ(Concord({"write", "Regions=" + shown, file.string()}).status, 0);
    EXPECT_EQ(Regions(file), shown + ",Face");
    EXPECT_EQ(Concord({"check", file.string()}).status, 0);
    if (!ExifToolInstalled()) continue;
    const Forms forms = ExifToolForms(file);
    ExpectNear(forms.mp, {0.1, 0.2, 0.3, 0.4}, "MP:RegionInfo");
    ExpectNear(forms.mwg, {0.1, 0.2, 0.3, 0.4}, "mwg-rs:Regions");
    EXPECT_EQ(forms.people, "Dee");  // Cy's name went with Cy's face
  }
}

// --- changes of one region ----------------------------------------------------

struct RegionEdit {
  const char* label;
  std::vector<std::string> args;
  const char* regions;  // read after it
  const char* people;   // Iptc4xmpExt:PersonInImage after it, as ExifTool shows it
};

class RegionEditTest : public RegionFileTest, public ::testing::WithParamInterface<RegionEdit> {};

TEST_P(RegionEditTest, ThePeopleShownFollowTheFaces) {
  const RegionEdit& c = GetParam();
  const fs::path file = Made("mwg_regions");
  ASSERT_EQ(Concord({"sync", file.string()}).status, 0);
  std::vector<std::string> args = {"write"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(file.string());
  const ProcessResult run = Concord(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Regions(file), c.regions);
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  if (ExifToolInstalled()) {
    EXPECT_EQ(TagOrNone(ExifToolTags(file), "XMP-iptcExt:PersonInImage"), c.people);
  }
}

const RegionEdit kRegionEdits[] = {
    {"add",
     {"--add", "Regions=Bob@0,0,0.25,0.5"},
     "Ann@0.4,0.35,0.2,0.3,Face; Rex@0.2,0.7,0.1,0.1,Pet; Bob@0,0,0.25,0.5,Face",
     "Ann, Bob"},
    {"add_a_focus_area",
     {"--add", "Regions=@0.5,0.5,0.5,0.5,focus"},
     "Ann@0.4,0.35,0.2,0.3,Face; Rex@0.2,0.7,0.1,0.1,Pet; @0.5,0.5,0.5,0.5,Focus",
     "Ann"},
    {"add_what_is_there",
     {"--add", "Regions=Ann@0.4,0.35,0.2,0.3"},
     "Ann@0.4,0.35,0.2,0.3,Face; Rex@0.2,0.7,0.1,0.1,Pet",
     "Ann"},
    {"remove", {"--remove", "Regions=Ann"}, "Rex@0.2,0.7,0.1,0.1,Pet", "(none)"},
    {"rename",
     {"--rename", "Regions=Ann=Anna"},
     "Anna@0.4,0.35,0.2,0.3,Face; Rex@0.2,0.7,0.1,0.1,Pet",
     "Anna"},
    {"set",
     {"Regions=Cy@0.1,0.1,0.2,0.2", "Regions=Dee@0.5,0.5,0.2,0.2"},
     "Cy@0.1,0.1,0.2,0.2,Face; Dee@0.5,0.5,0.2,0.2,Face",
     "Cy, Dee"},
};

INSTANTIATE_TEST_SUITE_P(Edits, RegionEditTest, ::testing::ValuesIn(kRegionEdits),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegionFileTest, RemovingTheRegionsTakesBothFormsAndTheFacesNames) {
  const fs::path file = Made("resized");
  ASSERT_EQ(Concord({"sync", file.string()}).status, 0);
  ASSERT_EQ(Concord({"remove", "Regions", file.string()}).status, 0);
  EXPECT_EQ(Regions(file), "(none)");
  EXPECT_EQ(Concord({"check", file.string()}).status, 0);
  if (!ExifToolInstalled()) return;
  const auto tags = ExifToolTags(file);
  for (const char* tag :
       {"XMP-mwg-rs:RegionName", "XMP-MP:RegionRectangle", "XMP-iptcExt:PersonInImage"})
    EXPECT_EQ(TagOrNone(tags, tag), "(none)") << tag;
}

TEST_F(RegionFileTest, ReadJsonGivesObjectsInTheirConvention) {
  const fs::path file = Made("mp_rotated6");
  const ProcessResult json = Concord({"read", "--json", file.string()});
  EXPECT_NE(json.out.find("\"Regions\": [{\"Name\": \"Cy\", \"Type\": \"Face\", \"X\": 0.4, \"Y\": "
                          "0.1, \"W\": 0.4, \"H\": 0.3, \"Convention\": \"top-left corner, "
                          "fractions of the image as shown\"}]"),
            std::string::npos)
      << json.out;
  const ProcessResult check = Concord({"check", "--json", file.string()});
  EXPECT_NE(check.out.find("\"MP:RegionInfo\": [{\"Name\": \"Cy\""), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("\"mwg-rs:Regions\": null"), std::string::npos) << check.out;
}

// --- what is no region ---------------------------------------------------------

TEST_F(RegionFileTest, RegionsWrittenWronglyAreReportedAndLeftAsTheyAre) {
  const struct {
    const char* kase;
    const char* says;
  } rows[] = {
      {"outside",
       "MP:RegionInfo region 1 (\"Ann\") is not inside the image: x + w is 1.1, past "
       "the image's right edge (1); the regions are left as they are"},
      {"other_shape",
       "mwg-rs:Regions: its regions were drawn on an image of 4000 x 3000 pixels, "
       "whose shape is not this image's (16 x 16 as stored)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kase);
    const fs::path file = Made(row.kase);
    const ProcessResult check = Concord({"check", file.string()});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(row.says), std::string::npos) << check.out;
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(Concord({"sync", file.string()}).status, 0);
    EXPECT_EQ(ReadBytes(file), bytes);
    const ProcessResult write =
        Concord({"write", "--add", "Regions=Bob@0,0,0.1,0.1", file.string()});
    EXPECT_EQ(write.status, 1);
    EXPECT_NE(write.err.find("left as they are"), std::string::npos) << write.err;
    EXPECT_EQ(ReadBytes(file), bytes);
  }
}

TEST_F(RegionFileTest, ValuesThatAreNoRegionAreRefusedBeforeAnyFileIsTouched) {
  const fs::path file = Made("mp");
  ExpectWritesRefused(file, {
                                {{"Regions=Ann@0.9,0.1,0.2,0.2"}, "past the image's right edge"},
                                {{"Regions=Ann@0.1,0.1,-0.2,0.2"}, "is not positive"},
                                {{"Regions=Ann@0.1,0.1,0,0.2"}, "is not positive"},
                                {{"Regions=Ann@-0.1,0.1,0.2,0.2"}, "top-left corner"},
                                {{"--add", "Regions=Ann@0.1,0.1,0.2"}, "four numbers"},
                                {{"--add", "Regions=Ann@0.1,0.1,0.2,0.2,Tree"}, "no region type"},
                                {{"--add", "Regions=Ann"}, "NAME@X,Y,W,H"},
                                {{"--remove", "Regions= "}, "give the name of a region"},
                                {{"--rename", "Regions=Ann"}, "Regions=OLD=NEW"},
                                {{"--rename", "Regions=A=B=C"}, "one \"=\""},
                                {{"--rename", "Keywords=A=B"}, "Regions=OLD=NEW"},
                            });
}

}  // namespace
