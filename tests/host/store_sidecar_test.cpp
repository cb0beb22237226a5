// SPDX-License-Identifier: MIT
// Read-only originals (camera raw and HEIF files, or any file with
// --sidecar always) and their XMP sidecars: the original is read and never
// written, every change lands in the sidecar, which is found under either
// name and made when missing, and an XMP file opened on its own is XMP
// only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "host/store/gps_position.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::kSidecarFormatCode;
using concord::store::SidecarNaming;
using concord::store::SidecarUse;
using concord::store::STORE_E_NOPLACE;
using concord::store::STORE_E_READONLY;
using concord::store::StoreOptions;

// The -validate argument makes ExifTool produce the Validate verdict that the tests compare with
// OK; -warning brings the text shown when that comparison fails.
const std::vector<std::string> kValidated = {"-all", "-validate", "-warning"};

concord::store::ExivStorePtr OpenWith(const std::string& path, const StoreOptions& options) {
  std::string reason;
  concord::store::ExivStorePtr store = concord::store::OpenExivStore(path, options, &reason);
  EXPECT_TRUE(store) << path << ": " << reason;
  return store;
}

int32_t Set(concord::store::ExivStore& store, TestPath path, const std::u16string& text) {
  return store.SetValue(&path, Text(text).get());
}

// These paths carry the sidecar format code even when the value comes from the original, because a
// store that writes a sidecar reports that code and not the format of the image beside it.
TestPath Rights() { return XmpPath(kSidecarFormatCode, kXmpAlt, u"dc:rights"); }
TestPath City() { return XmpPath(kSidecarFormatCode, kXmpSimple, u"photoshop:City"); }
TestPath Country() { return XmpPath(kSidecarFormatCode, kXmpSimple, u"photoshop:Country"); }
TestPath ExifRights() { return TagPath(kSidecarFormatCode, Dir::kIfd, 0x8298); }

// Sets a file's modification time, seconds after an arbitrary start.
void Touch(const std::string& path, int seconds) {
  // The first entry is the access time and the second the modification time. Setting whole seconds
  // by hand keeps the order of two sidecars independent of how quickly the test writes them: 5 and
  // 2 give 1600000005 and 1600000002.
  const timespec times[2] = {{1600000000 + seconds, 0}, {1600000000 + seconds, 0}};
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but
  // carries on.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The body lands inside the rdf:Description start tag, so it must be attribute text such as
// photoshop:City="Lyon". An empty body gives a well-formed packet without properties. Only the
// photoshop prefix is declared here, so a body using another prefix must declare it itself.
std::string SidecarText(const std::string& body) {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" " +
         body + "/></rdf:RDF></x:xmpmeta>\n";
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// What a store opened on the fixture should read before any change. An empty string stands for a
// value that Read cannot get.
struct OriginalRow {
  // Must start with "full.", because the tests cut it at fixed places: for "full.cr3", substr(4)
  // gives ".cr3" for the file name IMG_1.cr3, and substr(5) gives "cr3" for the test name.
  const char* fixture;
  const char16_t* exif_rights;  // what exiv2 reads of the original's Exif
  const char16_t* xmp_rights;   // of its own XMP
};

const OriginalRow kOriginals[] = {
    {"full.cr3", u"CR3 rights", u"XMP rights"},
    {"full.heic", u"HEIF rights", u"XMP rights"},
    {"full.heif", u"HEIF rights", u"XMP rights"},
    {"full.avif", u"HEIF rights", u"XMP rights"},
    {"full.nef", u"Raw rights", u"XMP rights"},
    {"full.arw", u"Raw rights", u"XMP rights"},
    {"full.cr2", u"Raw rights", u"XMP rights"},
    {"full.orf", u"Raw rights", u"XMP rights"},
    {"full.raf", u"RAF rights", u""},
    {"full.rw2", u"", u""},  // exiv2 reads Panasonic's own tags only
};

class ReadOnlyOriginal : public ::testing::TestWithParam<OriginalRow> {};

// The original is read, never written; every change lands in a new
// sidecar, which ExifTool reads as valid XMP and which wins over the
// original's own XMP when the file is opened again.
TEST_P(ReadOnlyOriginal, ChangesGoToANewSidecar) {
  ScratchDir dir;
  const std::string original =
      dir.CopyFormat(GetParam().fixture, "IMG_1" + std::string(GetParam().fixture).substr(4));
  const std::vector<uint8_t> before = ReadFile(original);
  concord::store::ExivStorePtr store = Open(original);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->WritesSidecar());
  EXPECT_EQ(store->GetFormatCode(), kSidecarFormatCode);
  EXPECT_EQ(store->SidecarPath(), dir.path() + "/IMG_1.xmp");
  EXPECT_FALSE(store->SidecarExists());
  EXPECT_EQ(Read(*store, ExifRights()), GetParam().exif_rights);
  EXPECT_EQ(Read(*store, Rights()), GetParam().xmp_rights);

  EXPECT_EQ(Set(*store, ExifRights(), u"Exif change"), STORE_E_READONLY);
  EXPECT_TRUE(store->LeftAsTheyAre().exif);
  EXPECT_EQ(Set(*store, Rights(), u"Sidecar rights"), 0);
  EXPECT_EQ(Set(*store, City(), u"Nice"), 0);
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  EXPECT_TRUE(store->SidecarExists());
  EXPECT_EQ(ReadFile(original), before) << "the original is never written";

  concord::store::ExivStorePtr reopened = Open(original);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->SidecarExists());
  EXPECT_EQ(Read(*reopened, Rights()), u"Sidecar rights");
  EXPECT_EQ(Read(*reopened, City()), u"Nice");
  EXPECT_EQ(Read(*reopened, ExifRights()), GetParam().exif_rights);
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(dir.path() + "/IMG_1.xmp", kValidated);
  EXPECT_EQ(FirstValue(tags, "ExifTool:Validate"), "OK") << FirstValue(tags, "ExifTool:Warning");
  EXPECT_EQ(FirstValue(tags, "XMP-dc:Rights"), "Sidecar rights");
  EXPECT_EQ(FirstValue(tags, "XMP-photoshop:City"), "Nice");
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOnlyOriginal, ::testing::ValuesIn(kOriginals),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs each to be unique, so the dot must go and no two rows
                           // may share an extension.
                           return std::string(info.param.fixture).substr(5);
                         });

// The sidecar's properties win one by one; the original's own XMP fills
// in the rest and cannot be removed, since it would show through again.
TEST(Sidecar, SidecarWinsPropertyByProperty) {
  ScratchDir dir;
  const std::string original = dir.CopyFormat("full.nef", "IMG_2.NEF");
  WriteText(dir.path() + "/IMG_2.xmp", SidecarText("photoshop:City=\"Sidecar city\""));
  concord::store::ExivStorePtr store = Open(original);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->SidecarPath(), dir.path() + "/IMG_2.xmp");
  EXPECT_EQ(Read(*store, City()), u"Sidecar city");
  EXPECT_EQ(Read(*store, Country()), u"Raw country") << "from the original's own XMP";
  // IPTC comes from the original too, with its digest.
  EXPECT_EQ(Read(*store, IptcPath(kSidecarFormatCode, 90)), u"Paris");
  EXPECT_EQ(store->GetDigestState(), concord::store::DigestState::kMatches);
  EXPECT_EQ(Set(*store, IptcPath(kSidecarFormatCode, 90), u"Lyon"), STORE_E_READONLY);
  EXPECT_TRUE(store->LeftAsTheyAre().iptc);

  TestPath country = Country();
  TestPath city = City();
  EXPECT_EQ(store->RemoveValue(&country), STORE_E_READONLY);
  EXPECT_TRUE(store->LeftAsTheyAre().xmp);
  EXPECT_EQ(store->RemoveValue(&city), STORE_E_READONLY) << "the original holds a city too";
  TestPath label = XmpPath(kSidecarFormatCode, kXmpSimple, u"xmp:Label");
  ASSERT_EQ(store->SetValue(&label, Text(u"Red").get()), 0);
  EXPECT_EQ(store->RemoveValue(&label), 0) << "a property of the sidecar alone";
  // The orientation goes into the sidecar, and reads from there.
  const std::optional<uint16_t> camera = store->GetOrientation();
  EXPECT_EQ(store->SetOrientation(3), 0);
  EXPECT_EQ(store->GetOrientation(), 3);
  EXPECT_EQ(store->GetXmpOrientation(), 3);
  EXPECT_EQ(store->RemoveOrientation(), 0);
  EXPECT_EQ(store->GetOrientation(), camera);
  EXPECT_EQ(store->RemoveOrientation(), concord::store::STORE_S_NOTHING);
  TestPath copyright = TagPath(kSidecarFormatCode, Dir::kExif, 0x8298);
  EXPECT_EQ(Read(*store, TagPath(kSidecarFormatCode, Dir::kExif, 0x8298)), u"Raw rights");
  EXPECT_EQ(store->SetValue(&copyright, Text(u"(c) Eve").get()), STORE_E_READONLY);
  EXPECT_EQ(store->RemoveValue(&copyright), STORE_E_READONLY);
  EXPECT_EQ(Read(*store, TagPath(kSidecarFormatCode, Dir::kExif, 0x8298)), u"Raw rights");
  EXPECT_EQ(store->RemoveGpsPosition(), concord::store::STORE_S_NOTHING) << "nothing there";
  // So does the position, rounded as Exif would hold it.
  concord::store::GpsPosition position;
  position.latitude = -46.2044;
  position.longitude = 6.1432;
  position.altitude = -12.5;
  EXPECT_EQ(store->SetGpsPosition(position), 0);
  const std::optional<concord::store::GpsPosition> held = store->GetGpsPosition();
  ASSERT_TRUE(held && held->altitude);
  EXPECT_NEAR(held->latitude, -46.2044, 1e-6);
  EXPECT_NEAR(held->longitude, 6.1432, 1e-6);
  EXPECT_DOUBLE_EQ(*held->altitude, -12.5);
  EXPECT_TRUE(store->GetXmpGpsPosition().has_value());
  EXPECT_EQ(store->RemoveGpsPosition(), 0);
  EXPECT_FALSE(store->GetGpsPosition().has_value());
}

// The position as a sidecar holds it, in the forms XMP writers use; a
// malformed or impossible one is no position.
TEST(Sidecar, XmpPositions) {
  const struct {
    const char* latitude;
    const char* longitude;
    const char* altitude;  // or null
    const char* altitude_ref;
    bool read;
    double want_latitude;
    double want_longitude;
    double want_altitude;
  } rows[] = {
      {"46,12.264000N", "6,8.592000E", "375000/1000", "0", true, 46.2044, 6.1432, 375},
      {"46,12,15.84S", "6,8,35.52W", "12", "1", true, -46.2044, -6.1432, -12},
      {"0,0.000000n", "180,0.000000e", nullptr, nullptr, true, 0, 180, 0},
      {"46,12.264000", "6,8.592000E", nullptr, nullptr, false, 0, 0, 0},
      {"46,61.0N", "6,8.592000E", nullptr, nullptr, false, 0, 0, 0},
      {"91,0.0N", "6,8.592000E", nullptr, nullptr, false, 0, 0, 0},
      {"46,1,2,3N", "6,8.592000E", nullptr, nullptr, false, 0, 0, 0},
      {"4a,0.0N", "6,8.592000E", nullptr, nullptr, false, 0, 0, 0},
      {"46,12.264000N", "", nullptr, nullptr, false, 0, 0, 0},
      // An altitude that is no number leaves the position without one.
      {"46,12.264000N", "6,8.592000E", "high", "0", true, 46.2044, 6.1432, 0},
      {"46,12.264000N", "6,8.592000E", "1/0", "0", true, 46.2044, 6.1432, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.latitude) + " " + row.longitude);
    Exiv2::XmpData xmp;
    xmp["Xmp.exif.GPSLatitude"] = row.latitude;
    xmp["Xmp.exif.GPSLongitude"] = row.longitude;
    if (row.altitude) xmp["Xmp.exif.GPSAltitude"] = row.altitude;
    if (row.altitude_ref) xmp["Xmp.exif.GPSAltitudeRef"] = row.altitude_ref;
    const std::optional<concord::store::GpsPosition> position =
        concord::store::ReadXmpGpsPosition(xmp);
    ASSERT_EQ(position.has_value(), row.read);
    if (!position) continue;
    EXPECT_NEAR(position->latitude, row.want_latitude, 1e-6);
    EXPECT_NEAR(position->longitude, row.want_longitude, 1e-6);
    EXPECT_EQ(position->altitude.has_value(), row.want_altitude != 0);
    if (position->altitude) {
      EXPECT_DOUBLE_EQ(*position->altitude, row.want_altitude);
    }
  }
}

// Through the policy a write reaches the sidecar and leaves the original's
// forms: the result is partial, and the read still trusts the original's
// Exif, as the precedence says while IPTC is absent.
TEST(Sidecar, PolicyWritesTheSidecarOnly) {
  ScratchDir dir;
  const std::string original = dir.CopyFormat("full.cr3", "IMG.CR3");
  const std::vector<uint8_t> before = ReadFile(original);
  concord::store::ExivStorePtr store = Open(original);
  ASSERT_TRUE(store);
  PolicyPtr policy = MakePolicy(*store);
  ASSERT_TRUE(policy);
  const char16_t* caption = u"/$(XMP)/<xmpalt>dc:description['x-default']";
  EXPECT_EQ(policy->WriteText(caption, store.get(), Text(u"A lake").get()), CONCORD_S_PARTIAL);
  EXPECT_TRUE(store->LeftAsTheyAre().exif);
  EXPECT_FALSE(store->LeftAsTheyAre().iptc) << "the original has no IPTC to change";
  EXPECT_EQ(policy->WriteText(u"/$(IFD)/{ushort=270}", store.get(), Text(u"x").get()),
            concord::store::STORE_E_READONLY)
      << "the queried form first: nothing is written";
  ASSERT_TRUE(CMX_SUCCEEDED(policy->Synchronize(store.get())));
  auto value = concord::store::HostVariant::Create();
  ASSERT_EQ(policy->ReadText(caption, store.get(), value.get()), 0);
  EXPECT_EQ(value->AsText(), u"CR3 caption");
  EXPECT_EQ(Read(*store, XmpPath(kSidecarFormatCode, kXmpAlt, u"dc:description")), u"A lake");
  EXPECT_NE(Read(*store, XmpPath(kSidecarFormatCode, kXmpSimple, u"xmp:ModifyDate")), u"")
      << "stamped in the sidecar";
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  EXPECT_EQ(ReadFile(original), before);
  const std::vector<uint8_t> sidecar = ReadFile(dir.path() + "/IMG.xmp");
  const std::string text(sidecar.begin(), sidecar.end());
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:xmpmeta", 0), 0u) << text;
  EXPECT_NE(text.find("A lake"), std::string::npos);
}

// Which sidecar a file takes: either name, the one modified last when both
// exist, never one that declares another original; and which name a new
// one gets.
TEST(Sidecar, FindsAndNamesSidecars) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> existing;  // file, modification second
    std::string owner;                                  // SidecarForExtension of IMG.xmp
    SidecarNaming naming;
    std::string expected;
    bool exists;
    bool warns;
  } cases[] = {
      {"none, plain name", {}, "", SidecarNaming::kName, "IMG.xmp", false, false},
      {"none, with extension",
       {},
       "",
       SidecarNaming::kNameWithExtension,
       "IMG.CR3.xmp",
       false,
       false},
      {"plain exists",
       {{"IMG.xmp", 1}},
       "",
       SidecarNaming::kNameWithExtension,
       "IMG.xmp",
       true,
       false},
      {"upper case", {{"IMG.XMP", 1}}, "", SidecarNaming::kName, "IMG.XMP", true, false},
      {"with extension exists",
       {{"IMG.CR3.xmp", 1}},
       "",
       SidecarNaming::kName,
       "IMG.CR3.xmp",
       true,
       false},
      {"both, plain newer",
       {{"IMG.xmp", 5}, {"IMG.CR3.xmp", 2}},
       "",
       SidecarNaming::kName,
       "IMG.xmp",
       true,
       true},
      {"both, extension newer",
       {{"IMG.xmp", 2}, {"IMG.CR3.xmp", 5}},
       "",
       SidecarNaming::kName,
       "IMG.CR3.xmp",
       true,
       true},
      {"plain is another original's",
       {{"IMG.xmp", 1}},
       "MOV",
       SidecarNaming::kName,
       "IMG.CR3.xmp",
       false,
       false},
      {"plain is this original's",
       {{"IMG.xmp", 1}},
       "cr3",
       SidecarNaming::kName,
       "IMG.xmp",
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string original = dir.CopyFormat("full.cr3", "IMG.CR3");
    for (const auto& [name, second] : c.existing) {
      const std::string owner = name == "IMG.xmp" && !c.owner.empty()
                                    ? "photoshop:SidecarForExtension=\"" + c.owner + "\""
                                    : "";
      WriteText(dir.path() + "/" + name, SidecarText(owner));
      Touch(dir.path() + "/" + name, second);
    }
    StoreOptions options;
    options.naming = c.naming;
    concord::store::ExivStorePtr store = OpenWith(original, options);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SidecarPath(), dir.path() + "/" + c.expected);
    EXPECT_EQ(store->SidecarExists(), c.exists);
    EXPECT_EQ(store->Warnings().size(), c.warns ? 1u : 0u);
  }
}

// A new plain sidecar whose name another file shares says whose it is.
TEST(Sidecar, SharedNameRecordsTheExtension) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "IMG.MOV beside IMG.CR3" : "IMG.CR3 alone");
    ScratchDir dir;
    const std::string original = dir.CopyFormat("full.cr3", "IMG.CR3");
    if (shared) WriteText(dir.path() + "/IMG.MOV", "not a photo");
    concord::store::ExivStorePtr store = Open(original);
    ASSERT_TRUE(store);
    ASSERT_EQ(Set(*store, City(), u"Nice"), 0);
    std::string reason;
    ASSERT_TRUE(store->Save(&reason)) << reason;
    EXPECT_EQ(
        Read(*store, XmpPath(kSidecarFormatCode, kXmpSimple, u"photoshop:SidecarForExtension")),
        shared ? u"CR3" : u"");
    concord::store::ExivStorePtr again = Open(original);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->SidecarExists()) << "the sidecar names this original";
  }
}

// --sidecar always keeps a writable file as it is; --sidecar never refuses
// a read-only original and changes nothing for the others.
TEST(Sidecar, AlwaysAndNever) {
  ScratchDir dir;
  const std::string jpeg = dir.Copy("host_full.jpg", "photo.jpg");
  const std::vector<uint8_t> before = ReadFile(jpeg);
  StoreOptions always;
  always.sidecar = SidecarUse::kAlways;
  concord::store::ExivStorePtr store = OpenWith(jpeg, always);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->WritesSidecar());
  EXPECT_EQ(Read(*store, IptcPath(kSidecarFormatCode, 90)), u"Lyon") << "the JPEG's own IPTC";
  PolicyPtr policy = MakePolicy(*store);
  ASSERT_TRUE(policy);
  const int32_t written =
      policy->WriteText(u"/$(XMP)/photoshop:City", store.get(), Text(u"Grenoble").get());
  EXPECT_EQ(written, CONCORD_S_PARTIAL) << std::hex << written;
  EXPECT_TRUE(store->LeftAsTheyAre().iptc);
  ASSERT_TRUE(CMX_SUCCEEDED(policy->Synchronize(store.get())));
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  EXPECT_EQ(ReadFile(jpeg), before);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"photo.jpg", "photo.xmp"}));

  StoreOptions never;
  never.sidecar = SidecarUse::kNever;
  const std::string raw = dir.CopyFormat("full.cr3", "IMG.CR3");
  EXPECT_FALSE(concord::store::OpenExivStore(raw, never, &reason));
  EXPECT_NE(reason.find("--sidecar never"), std::string::npos) << reason;
  concord::store::ExivStorePtr plain = OpenWith(jpeg, never);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->WritesSidecar());
}

// An XMP file opened on its own is read and written as XMP only.
TEST(Sidecar, LoneSidecarIsXmpOnly) {
  ScratchDir dir;
  const std::string file = dir.path() + "/notes.xmp";
  WriteText(file, SidecarText("photoshop:City=\"Lyon\""));
  concord::store::ExivStorePtr store = Open(file);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->IsXmpOnly());
  EXPECT_EQ(store->SidecarPath(), file);
  EXPECT_EQ(Read(*store, City()), u"Lyon");
  EXPECT_EQ(Set(*store, ExifRights(), u"no"), STORE_E_NOPLACE);
  EXPECT_EQ(Set(*store, IptcPath(kSidecarFormatCode, 90), u"no"), STORE_E_NOPLACE);
  EXPECT_FALSE(store->LeftAsTheyAre().any());
  ASSERT_EQ(Set(*store, Rights(), u"Notes rights"), 0);
  TestPath city = City();
  ASSERT_EQ(store->RemoveValue(&city), 0);
  std::string reason;
  ASSERT_TRUE(store->Save(&reason)) << reason;
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"notes.xmp"});
  concord::store::ExivStorePtr reopened = Open(file);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(Read(*reopened, Rights()), u"Notes rights");
  EXPECT_EQ(Read(*reopened, City()), u"");
  if (!HaveExifTool()) return;
  const auto tags = ExifToolTags(file, kValidated);
  EXPECT_EQ(FirstValue(tags, "ExifTool:Validate"), "OK") << FirstValue(tags, "ExifTool:Warning");
  EXPECT_EQ(FirstValue(tags, "XMP-dc:Rights"), "Notes rights");
}

// Nothing on disk is lost: a sidecar that cannot be parsed keeps the file
// from opening, and a sidecar another program made between the open and
// the save is not replaced.
TEST(Sidecar, NeverOverwritesWhatItCannotRead) {
  ScratchDir dir;
  const std::string original = dir.CopyFormat("full.heic", "IMG.HEIC");
  const std::string sidecar = dir.path() + "/IMG.xmp";
  WriteText(sidecar, "<x:xmpmeta broken");
  std::string reason;
  EXPECT_FALSE(concord::store::OpenExivStore(original, &reason));
  EXPECT_NE(reason.find("IMG.xmp"), std::string::npos) << reason;
  std::filesystem::remove(sidecar);

  concord::store::ExivStorePtr store = Open(original);
  ASSERT_TRUE(store);
  ASSERT_EQ(Set(*store, City(), u"Nice"), 0);
  const std::string theirs = SidecarText("photoshop:City=\"Theirs\"");
  WriteText(sidecar, theirs);
  EXPECT_FALSE(store->Save(&reason));
  EXPECT_NE(reason.find("another program"), std::string::npos) << reason;
  const std::vector<uint8_t> now = ReadFile(sidecar);
  EXPECT_EQ(std::string(now.begin(), now.end()), theirs);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"IMG.HEIC", "IMG.xmp"}))
      << "no temporary left";
}

}  // namespace
}  // namespace store_test
