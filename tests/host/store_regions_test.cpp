// SPDX-License-Identifier: MIT
// The regions' forms in XMP: mwg-rs (centre, size, AppliedToDimensions) and
// MP (top-left corner, size) read into the same rectangles, areas in pixels
// scaled by the size they were drawn on, a region that is no rectangle kept
// aside, a form a program wrote wrongly read as far as it goes with a fault
// for what is wrong (never repaired), writes that keep what else a region
// carries, and the orientation's eight ways of showing a rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/store/region_list.h"
#include "host/store/xmp_region_forms.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::ImageRegion;
using concord::store::RegionArea;
using concord::store::RegionForm;
using concord::store::RegionFormRead;

// Declared in every packet, used or not, so that the builders below can write prefixed names
// without declaring them. An XML parser refuses a prefix nobody declared.
constexpr const char* kNamespaces =
    " xmlns:mwg-rs=\"http://www.metadataworkinggroup.com/schemas/regions/\""
    " xmlns:stArea=\"http://ns.adobe.com/xmp/sType/Area#\""
    " xmlns:stDim=\"http://ns.adobe.com/xap/1.0/sType/Dimensions#\""
    " xmlns:MP=\"http://ns.microsoft.com/photo/1.2/\""
    " xmlns:MPRI=\"http://ns.microsoft.com/photo/1.2/t/RegionInfo#\""
    " xmlns:MPReg=\"http://ns.microsoft.com/photo/1.2/t/Region#\"";

// Wraps the body in a complete packet and parses it. Exiv2 is set up first, because this may be
// the first use of its XMP parser in the process. A parse failure is reported with the body but
// does not stop the caller.
Exiv2::XmpData Decode(const std::string& body) {
  concord::store::InitializeExiv2();
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
      "rdf:about=\"\"" +
      std::string(kNamespaces) + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
  Exiv2::XmpData xmp;
  EXPECT_EQ(Exiv2::XmpParser::decode(xmp, packet), 0) << body;
  return xmp;
}

// A mwg-rs region: its name, type and area attributes (stArea:...="...").
std::string MwgRegion(const char* name, const char* type, const std::string& area,
                      const std::string& extra = "") {
  // A null name or type leaves the attribute out, while an empty string writes it empty. The table
  // uses both: the unnamed region passes nullptr and the focus point passes "". What comes in
  // extra is placed as further elements behind the area.
  std::string out = "<rdf:li><rdf:Description";
  if (name != nullptr) out += std::string(" mwg-rs:Name=\"") + name + "\"";
  if (type != nullptr) out += std::string(" mwg-rs:Type=\"") + type + "\"";
  out += ">";
  if (!area.empty()) out += "<mwg-rs:Area " + area + "/>";
  return out + extra + "</rdf:Description></rdf:li>";
}

// Takes regions already built by MwgRegion, joined by plain concatenation. Empty dimensions leave
// AppliedToDimensions out altogether, which is how a form without a known size is made.
std::string Mwg(const std::string& regions, const std::string& dimensions = "") {
  std::string out = "<mwg-rs:Regions rdf:parseType=\"Resource\">";
  if (!dimensions.empty()) out += "<mwg-rs:AppliedToDimensions " + dimensions + "/>";
  return out + "<mwg-rs:RegionList><rdf:Bag>" + regions +
         "</rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions>";
}

// A null rectangle gives a person without an area. Nothing here writes a type; the reader is
// expected to report regions of this form as "Face".
std::string MpRegion(const char* rectangle, const char* name, const std::string& extra = "") {
  std::string out = "<rdf:li rdf:parseType=\"Resource\">";
  if (rectangle != nullptr)
    out += std::string("<MPReg:Rectangle>") + rectangle + "</MPReg:Rectangle>";
  if (name != nullptr)
    out += std::string("<MPReg:PersonDisplayName>") + name + "</MPReg:PersonDisplayName>";
  return out + extra + "</rdf:li>";
}

// The counterpart of Mwg, without a size: the rectangles of this form are fractions of the image.
std::string Mp(const std::string& regions) {
  return "<MP:RegionInfo rdf:parseType=\"Resource\"><MPRI:Regions><rdf:Bag>" + regions +
         "</rdf:Bag></MPRI:Regions></MP:RegionInfo>";
}

// A centre of 0.5, 0.5 with size 0.2 by 0.3 has its corner at 0.5 - 0.1 = 0.4 and 0.5 - 0.15 =
// 0.35, the rectangle most rows expect.
constexpr const char* kCentred =
    "stArea:x=\"0.5\" stArea:y=\"0.5\" stArea:w=\"0.2\" stArea:h=\"0.3\" "
    "stArea:unit=\"normalized\"";

// One form and what must come out of it: the rectangles in order, and two counts for what did not
// become one.
struct ReadCase {
  const char* label;
  RegionForm form;
  std::string body;
  std::vector<ImageRegion> regions;
  // Regions that are well formed but have no rectangle. They are counted, not reported as faults.
  size_t kept_aside;
  // Faults can belong to the form and not to a region: bad dimensions give one although the region
  // beside them is read.
  size_t faults;
};

// The label becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
std::string CaseName(const ::testing::TestParamInfo<ReadCase>& info) { return info.param.label; }

// The fourth member is left empty, and ExpectSame does not compare it.
ImageRegion Region(const char* name, const char* type, double x, double y, double w, double h) {
  return ImageRegion{name, type, RegionArea{x, y, w, h}, ""};
}

const std::vector<ReadCase>& ReadCases() {
  static const std::vector<ReadCase> cases = {
      // The same face in both conventions.
      {"MwgCentre",
       RegionForm::kMwg,
       Mwg(MwgRegion("Ann", "Face", kCentred),
           "stDim:w=\"4000\" stDim:h=\"3000\" stDim:unit=\"pixel\""),
       {Region("Ann", "Face", 0.4, 0.35, 0.2, 0.3)},
       0,
       0},
      {"MpCorner",
       RegionForm::kMicrosoft,
       Mp(MpRegion("0.4, 0.35, 0.2, 0.3", "Ann")),
       {Region("Ann", "Face", 0.4, 0.35, 0.2, 0.3)},
       0,
       0},
      {"MpCornerWithoutBlanks",
       RegionForm::kMicrosoft,
       Mp(MpRegion("0.4,0.35,0.2,0.3", "Ann")),
       {Region("Ann", "Face", 0.4, 0.35, 0.2, 0.3)},
       0,
       0},
      // Pixels of the image they were drawn on, whatever its size now.
      {"MwgPixels",
       RegionForm::kMwg,
       Mwg(MwgRegion("Ann", "Face",
                     "stArea:x=\"1600\" stArea:y=\"1600\" stArea:w=\"640\" stArea:h=\"960\" "
                     "stArea:unit=\"pixel\""),
           "stDim:w=\"3200\" stDim:h=\"3200\" stDim:unit=\"pixel\""),
       {Region("Ann", "Face", 0.4, 0.35, 0.2, 0.3)},
       0,
       0},
      {"MwgWithoutUnitIsNormalised",
       RegionForm::kMwg,
       Mwg(MwgRegion("Rex", "Pet",
                     "stArea:x=\"0.5\" stArea:y=\"0.5\" stArea:w=\"1\" stArea:h=\"1\"")),
       {Region("Rex", "Pet", 0, 0, 1, 1)},
       0,
       0},
      {"MwgUnnamedUntyped",
       RegionForm::kMwg,
       Mwg(MwgRegion(nullptr, nullptr, kCentred)),
       {Region("", "", 0.4, 0.35, 0.2, 0.3)},
       0,
       0},
      // A focus point and a person named without an area: kept aside.
      {"MwgPointKeptAside",
       RegionForm::kMwg,
       Mwg(MwgRegion("", "Focus", "stArea:x=\"0.5\" stArea:y=\"0.5\" stArea:unit=\"normalized\"") +
           MwgRegion("Ann", "Face", kCentred)),
       {Region("Ann", "Face", 0.4, 0.35, 0.2, 0.3)},
       1,
       0},
      {"MpPersonWithoutArea", RegionForm::kMicrosoft, Mp(MpRegion(nullptr, "Bob")), {}, 1, 0},
      // Faults, each told, the rest read.
      {"MwgOutsideTheImage",
       RegionForm::kMwg,
       Mwg(MwgRegion("Far", "Face",
                     "stArea:x=\"0.95\" stArea:y=\"0.5\" stArea:w=\"0.2\" stArea:h=\"0.2\"") +
           MwgRegion("Ann", "Face", kCentred)),
       {Region("Ann", "Face", 0.4, 0.35, 0.2, 0.3)},
       0,
       1},
      {"MpNegativeSize",
       RegionForm::kMicrosoft,
       Mp(MpRegion("0.4, 0.35, -0.2, 0.3", "Ann")),
       {},
       0,
       1},
      {"MpThreeNumbers", RegionForm::kMicrosoft, Mp(MpRegion("0.4, 0.35, 0.2", "Ann")), {}, 0, 1},
      {"MpNotANumber",
       RegionForm::kMicrosoft,
       Mp(MpRegion("0.4, 0.35, wide, 0.3", "Ann")),
       {},
       0,
       1},
      {"MwgPixelsWithoutSize",
       RegionForm::kMwg,
       Mwg(MwgRegion("Ann", "Face",
                     "stArea:x=\"10\" stArea:y=\"10\" stArea:w=\"4\" stArea:h=\"4\" "
                     "stArea:unit=\"pixel\"")),
       {},
       0,
       1},
      {"MwgUnknownUnit",
       RegionForm::kMwg,
       Mwg(MwgRegion(
           "Ann", "Face",
           "stArea:x=\"1\" stArea:y=\"1\" stArea:w=\"1\" stArea:h=\"1\" stArea:unit=\"inch\"")),
       {},
       0,
       1},
      {"MwgBadDimensions",
       RegionForm::kMwg,
       Mwg(MwgRegion("Ann", "Face", kCentred), "stDim:w=\"0\" stDim:h=\"3000\""),
       {Region("Ann", "Face", 0.4, 0.35, 0.2, 0.3)},
       0,
       1},
  };
  return cases;
}

// Needs no setup: these cases are parsed from text in memory, with no file or store.
class RegionFormReading : public ::testing::TestWithParam<ReadCase> {};

void ExpectSame(const std::vector<ImageRegion>& got, const std::vector<ImageRegion>& want) {
  // Ends this helper before the loop could index past the shorter list. It does not end the
  // calling test, which goes on to its other checks.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].type, want[i].type);
    // A corner is worked out from a centre or from pixels in floating point, so 0.5 - 0.2 / 2 need
    // not be exactly 0.4.
    EXPECT_NEAR(got[i].area.x, want[i].area.x, 1e-9);
    EXPECT_NEAR(got[i].area.y, want[i].area.y, 1e-9);
    EXPECT_NEAR(got[i].area.w, want[i].area.w, 1e-9);
    EXPECT_NEAR(got[i].area.h, want[i].area.h, 1e-9);
  }
}

TEST_P(RegionFormReading, ReadsRectanglesOfTheStoredImage) {
  const ReadCase& c = GetParam();
  const RegionFormRead read = concord::store::ReadRegionForm(Decode(c.body), c.form);
  // Holds for the rows without a usable region too: a form that is there but faulty differs from
  // one that is absent.
  EXPECT_TRUE(read.present);
  ExpectSame(read.regions, c.regions);
  EXPECT_EQ(read.kept_aside, c.kept_aside);
  EXPECT_EQ(read.faults.size(), c.faults);
  for (const std::string& fault : read.faults) {
    // A message has to begin with the name of its form, so that a user whose file holds both can
    // tell which one is wrong.
    EXPECT_EQ(fault.find(concord::store::RegionFormName(c.form)), 0u) << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, RegionFormReading, ::testing::ValuesIn(ReadCases()), CaseName);

// Writes the properties out as a packet and parses them again, so that later checks see what a
// file would hold and not merely the state in memory.
Exiv2::XmpData RoundTrip(const Exiv2::XmpData& xmp) {
  std::string packet;
  EXPECT_EQ(Exiv2::XmpParser::encode(packet, xmp), 0);
  Exiv2::XmpData again;
  EXPECT_EQ(Exiv2::XmpParser::decode(again, packet), 0);
  return again;
}

// Written in one convention, each form reads back what was given; the
// regions a form held already keep what else they carried, and those kept
// aside stay.
TEST(RegionFormWrite, EachFormReadsBackAndKeepsWhatElseARegionCarries) {
  // Two properties the writer is not given in its list of regions. They must survive on the entry
  // for Ann.
  const std::string mp_extra = "<MPReg:PersonEmailDigest>ABC</MPReg:PersonEmailDigest>";
  const std::string mwg_extra = "<mwg-rs:Description>by the river</mwg-rs:Description>";
  // Both forms start with one rectangle and one entry without: Bob in MP, the focus point in
  // mwg-rs.
  Exiv2::XmpData xmp = Decode(
      Mp(MpRegion("0.4, 0.35, 0.2, 0.3", "Ann", mp_extra) + MpRegion(nullptr, "Bob")) +
      Mwg(MwgRegion("Ann", "Face", kCentred, mwg_extra) +
          MwgRegion("", "Focus", "stArea:x=\"0.5\" stArea:y=\"0.5\" stArea:unit=\"normalized\"")));
  // Ann matches the entry already held; Cy is new. In mwg-rs Cy's centre is 0.1 + 0.25 / 2 =
  // 0.225, and it is expected at index 2, where the focus point stood before the write.
  const std::vector<ImageRegion> regions = {Region("Ann", "Face", 0.4, 0.35, 0.2, 0.3),
                                            Region("Cy", "Face", 0.1, 0.1, 0.25, 0.125)};
  // Both passes work on the same properties, so the second also shows that writing one form leaves
  // the other readable.
  for (const RegionForm form : {RegionForm::kMwg, RegionForm::kMicrosoft}) {
    SCOPED_TRACE(concord::store::RegionFormName(form));
    EXPECT_TRUE(
        concord::store::WriteRegionForm(&xmp, form, regions, concord::store::ImageSize{16, 16}));
    // Comes before the read and the repeated write, so both work on numbers that have been through
    // their text form.
    xmp = RoundTrip(xmp);
    const RegionFormRead read = concord::store::ReadRegionForm(xmp, form);
    EXPECT_TRUE(read.faults.empty());
    ExpectSame(read.regions, regions);
    // Bob or the focus point is still there, though the list written does not mention it.
    EXPECT_EQ(read.kept_aside, 1u);
    // The result says whether anything changed. The same list with the same size must leave the
    // form alone, even after its numbers went through text.
    EXPECT_FALSE(
        concord::store::WriteRegionForm(&xmp, form, regions, concord::store::ImageSize{16, 16}));
  }
  // XMP array indexes count from 1, so this is the entry for Ann, still first.
  EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.MP.RegionInfo/MPRI:Regions[1]/MPReg:PersonEmailDigest"))
                ->toString(),
            "ABC");
  EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Description"))
                ->toString(),
            "by the river");
  // The starting packet had no dimensions; they come from the size passed to the write.
  EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.mwg-rs.Regions/mwg-rs:AppliedToDimensions/stDim:w"))
                ->toString(),
            "16");
  // The centre, as mwg-rs keeps it.
  EXPECT_EQ(
      xmp.findKey(Exiv2::XmpKey("Xmp.mwg-rs.Regions/mwg-rs:RegionList[2]/mwg-rs:Area/stArea:x"))
          ->toString(),
      "0.225");
  // Nothing left but what was kept aside: it stays; nothing at all: gone.
  EXPECT_TRUE(concord::store::WriteRegionForm(&xmp, RegionForm::kMicrosoft, {}, std::nullopt));
  // An empty list takes out Ann and Cy but not Bob. No image size is passed, since this form
  // records none.
  EXPECT_EQ(concord::store::ReadRegionForm(xmp, RegionForm::kMicrosoft).kept_aside, 1u);
}

// Every orientation maps the unit square onto itself: a rectangle shown
// and stored again is the one given; quarter turns swap its sides.
TEST(RegionOrientation, EveryValueShowsAndStoresBack) {
  // Four different numbers, so that a mirrored axis or swapped sides cannot give the right answer
  // by chance.
  const RegionArea stored{0.1, 0.2, 0.3, 0.4};
  const struct {
    // Value 2 mirrors: x becomes 1 - 0.1 - 0.3 = 0.6. Value 6 is a quarter turn: x becomes 1 - 0.2
    // - 0.4 = 0.4, y takes the old x of 0.1, and the sides change places. Value 0, which Exif does
    // not define, is treated like 1.
    uint16_t orientation;
    RegionArea shown;
  } rows[] = {
      {1, {0.1, 0.2, 0.3, 0.4}}, {2, {0.6, 0.2, 0.3, 0.4}}, {3, {0.6, 0.4, 0.3, 0.4}},
      {4, {0.1, 0.4, 0.3, 0.4}}, {5, {0.2, 0.1, 0.4, 0.3}}, {6, {0.4, 0.1, 0.4, 0.3}},
      {7, {0.4, 0.6, 0.4, 0.3}}, {8, {0.2, 0.6, 0.4, 0.3}}, {0, {0.1, 0.2, 0.3, 0.4}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.orientation);
    const RegionArea shown = concord::store::ShownArea(stored, row.orientation);
    // The shown area is compared with the table before it is turned back. Two functions wrong in
    // the same way would pass the return trip alone.
    EXPECT_TRUE(concord::store::SameArea(shown, row.shown, 1e-12))
        << shown.x << "," << shown.y << "," << shown.w << "," << shown.h;
    EXPECT_TRUE(concord::store::SameArea(concord::store::StoredArea(shown, row.orientation), stored,
                                         1e-12));
  }
}

TEST(RegionText, NotationRoundTripsAndRefusesWhatIsNoRegion) {
  std::string why;
  // A blank after a comma is accepted but not written back, and a type left out becomes Face.
  const std::optional<ImageRegion> ann = concord::store::ParseRegion("Ann@0.4, 0.35,0.2,0.3", &why);
  ASSERT_TRUE(ann) << why;
  EXPECT_EQ(concord::store::FormatRegion(*ann), "Ann@0.4,0.35,0.2,0.3,Face");
  // The last @ divides name from numbers, so a name may contain the sign itself. The type is
  // recognised in any of these cases: "pet" is stored as "Pet".
  const std::optional<ImageRegion> pet = concord::store::ParseRegion("a@b.c@0,0,1,1,pet", &why);
  ASSERT_TRUE(pet) << why;
  EXPECT_EQ(pet->name, "a@b.c");
  EXPECT_EQ(pet->type, "Pet");
  // A comma with nothing behind it means no type, unlike a missing fifth part, which means Face.
  // The formatted text keeps that comma, or reading it again would turn the region into a face.
  const std::optional<ImageRegion> untyped = concord::store::ParseRegion("@0,0,1,1,", &why);
  ASSERT_TRUE(untyped) << why;
  EXPECT_EQ(untyped->type, "");
  EXPECT_EQ(concord::store::FormatRegion(*untyped), "@0,0,1,1,");
  // Each text breaks one rule, and the reason must name it. The edges are sums: 0.9 + 0.3 = 1.2
  // passes the right one, 0.7 + 0.4 = 1.1 the bottom one. The text nan needs its own refusal,
  // because number parsers accept it and comparisons with it are false, so range checks alone
  // could let it through.
  const struct {
    const char* text;
    const char* says;
  } bad[] = {
      {"Ann", "NAME@X,Y,W,H"},
      {"Ann@0.1,0.2,0.3", "four numbers"},
      {"Ann@0.1,0.2,0.3,x", "not a number"},
      {"Ann@0.1,0.2,0.3,0.4,Tree", "no region type"},
      {"Ann@0.9,0.2,0.3,0.4", "right edge"},
      {"Ann@0.1,0.7,0.3,0.4", "bottom edge"},
      {"Ann@0.1,0.2,-0.3,0.4", "not positive"},
      {"Ann@0.1,0.2,0,0.4", "not positive"},
      {"Ann@-0.1,0.2,0.3,0.4", "top-left corner"},
      {"Ann@nan,0.2,0.3,0.4", "not a number"},
  };
  for (const auto& row : bad) {
    EXPECT_FALSE(concord::store::ParseRegion(row.text, &why)) << row.text;
    EXPECT_NE(why.find(row.says), std::string::npos) << row.text << ": " << why;
  }
}

// The store: mwg-rs always, MP only where the file holds it, with the
// image's size; an area outside the image or a faulty form refused.
TEST(StoreRegions, WritesMwgAlwaysAndMpWhereHeld) {
  ScratchDir dir;
  const std::string file = dir.Copy("host_bare.jpg", "a.jpg");
  std::string reason;
  concord::store::ExivStorePtr store =
      concord::store::OpenExivStore(file, &reason, concord::store::OpenFor::kWriting);
  ASSERT_TRUE(store) << reason;
  // The right edge would be 0.9 + 0.2 = 1.1. The refusal has to come before the first change,
  // hence the store still counts as unmodified.
  EXPECT_EQ(store->SetRegions({Region("Ann", "Face", 0.9, 0.1, 0.2, 0.2)}),
            concord::store::STORE_E_BADVALUE);
  EXPECT_FALSE(store->IsModified());
  const std::vector<ImageRegion> regions = {Region("Ann", "Face", 0.4, 0.35, 0.2, 0.3),
                                            Region("Rex", "Pet", 0, 0, 0.5, 0.5)};
  ASSERT_EQ(store->SetRegions(regions), MX_S_OK);
  EXPECT_TRUE(store->GetRegionForm(RegionForm::kMwg).present);
  // The bare file holds no MP form, and writing regions must not create one.
  EXPECT_FALSE(store->GetRegionForm(RegionForm::kMicrosoft).present);
  const RegionFormRead mwg = store->GetRegionForm(RegionForm::kMwg);
  // The dimensions are optional, so their presence is checked before they are used.
  ASSERT_TRUE(mwg.applied);
  const concord::store::ExivStore::PixelSize size = store->ImagePixelSize();
  EXPECT_EQ(mwg.applied->w, size.width);
  EXPECT_EQ(mwg.applied->h, size.height);
  ASSERT_TRUE(store->Save(&reason)) << reason;
  // Lets go of the file before it is opened for writing a second time.
  store.reset();
  // Drawn on an image of another shape: told, and never written over.
  {
    concord::store::ExivStorePtr other =
        concord::store::OpenExivStore(file, &reason, concord::store::OpenFor::kWriting);
    ASSERT_TRUE(other) << reason;
    // The width inside the structure is reached as a simple property whose name is a path with
    // slashes. Changing it alone gives 4000 x 16, a shape the 16 by 16 image does not have.
    TestPath width = XmpPath(other->GetFormatCode(), kXmpSimple,
                             u"mwg-rs:Regions/mwg-rs:AppliedToDimensions/stDim:w");
    ASSERT_EQ(other->SetValue(&width, Text(u"4000").get()), MX_S_OK);
    // This fault needs the real size of the image, which the store has and the packet does not.
    const RegionFormRead read = other->GetRegionForm(RegionForm::kMwg);
    ASSERT_EQ(read.faults.size(), 1u);
    EXPECT_NE(read.faults[0].find("4000 x 16 pixels"), std::string::npos) << read.faults[0];
    // The same regions were accepted above, so the faulty form is what blocks them now. This store
    // is not saved, and the file keeps the first save for the check that follows.
    EXPECT_EQ(other->SetRegions(regions), concord::store::STORE_E_BADVALUE);
  }
  if (HaveExifTool()) {
    // Ann's centre, 0.4 + 0.2 / 2, read from the saved file by another program; -n asks for the
    // plain number.
    EXPECT_EQ(ExifToolTag(file, "XMP-mwg-rs:RegionAreaX", {"-n"}), "0.5");
    EXPECT_EQ(ExifToolTag(file, "XMP-mwg-rs:RegionType"), "Face");
  }
}

// Every format written in place says the size of its image, which mwg-rs
// records as the size its regions were drawn on.
TEST(StoreRegions, AppliedToDimensionsIsTheImagesSizeInEveryFormat) {
  ScratchDir dir;
  const struct {
    const char* fixture;
    // Chooses the helper that copies the file, since the two groups of fixtures are fetched
    // differently.
    bool format_fixture;
  } rows[] = {
      {"host_bare.jpg", false}, {"host_full.tif", false}, {"full.png", true}, {"full.webp", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fixture);
    const std::string file =
        row.format_fixture ? dir.CopyFormat(row.fixture) : dir.Copy(row.fixture);
    std::string reason;
    concord::store::ExivStorePtr store =
        concord::store::OpenExivStore(file, &reason, concord::store::OpenFor::kWriting);
    ASSERT_TRUE(store) << reason;
    const concord::store::ExivStore::PixelSize size = store->ImagePixelSize();
    // The fixtures are 16 pixels square. The literal numbers, here and for the recorded
    // dimensions, catch a size that is wrong in both places alike.
    EXPECT_EQ(size.width, 16u);
    EXPECT_EQ(size.height, 16u);
    ASSERT_EQ(store->SetRegions({Region("Ann", "Face", 0.1, 0.1, 0.5, 0.5)}), MX_S_OK);
    // Read from the open store without a save: what is tested is the size the store supplies, not
    // the file.
    const RegionFormRead read = store->GetRegionForm(RegionForm::kMwg);
    ASSERT_TRUE(read.applied);
    EXPECT_EQ(read.applied->w, 16);
    EXPECT_EQ(read.applied->h, 16);
  }
}

}  // namespace
}  // namespace store_test
