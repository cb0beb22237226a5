// SPDX-License-Identifier: MIT
// The concord command on a photo library of every format: the walk takes
// each by its extension and pairs XMP sidecars with their originals, files
// written in place are valid to ExifTool, read-only originals stay
// byte-identical with their changes in a sidecar, and the sidecar options
// do what they say.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

fs::path Fixture(const std::string& name) { return fs::path(kDataDir) / "formats" / name; }

// ExifTool's validation and a few tags of several files at once, by file.
std::map<std::string, std::map<std::string, std::string>> Validated(
    const std::vector<fs::path>& files) {
  std::vector<std::string> args = {"-args",
                                   "-G1",
                                   "-a",
                                   "-validate",
                                   "-warning",
                                   "-XMP-dc:Rights",
                                   "-XMP-photoshop:City",
                                   "-XMP-photoshop:SidecarForExtension"};
  for (const fs::path& file : files) args.push_back(file.string());
  const ProcessResult run = ExifTool(args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::map<std::string, std::string>> by_file;
  std::string current = files.size() == 1 ? files.front().string() : "";
  for (const std::string& line : Lines(run.out)) {
    if (line.rfind("======== ", 0) == 0) {
      current = line.substr(9);
    } else if (line.size() > 1 && line[0] == '-' && line.find('=') != std::string::npos) {
      std::string& value = by_file[current][line.substr(1, line.find('=') - 1)];
      // Several warnings: keep them all.
      value += (value.empty() ? "" : " | ") + line.substr(line.find('=') + 1);
    }
  }
  return by_file;
}

class ToolFormatsTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data";
  }
  fs::path Put(const std::string& fixture, const std::string& as) {
    return Copy(Fixture(fixture), as);
  }
};

// The walk takes every format, pairs sidecars (never listing one on its
// own) and says what it skipped; each file is written where it must be.
TEST_F(ToolFormatsTest, ALibraryOfEveryFormat) {
  const fs::path cr3 = Put("full.cr3", "lib/IMG_1.CR3");
  WriteBytes(dir_ / "lib/IMG_1.MOV", "a video");
  const fs::path png = Put("full.png", "lib/a.png");
  const fs::path webp = Put("full.webp", "lib/b.webp");
  const fs::path dng = Put("full.dng", "lib/c.dng");
  const fs::path nef = Put("full.nef", "lib/sub/DSC_2.NEF");
  const fs::path heic = Put("full.heic", "lib/sub/phone.HEIC");
  WriteBytes(dir_ / "lib/sub/DSC_2.NEF.xmp",
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/"
             "02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe."
             "com/xap/1.0/\" xmp:Rating=\"5\"/></rdf:RDF></x:xmpmeta>\n");
  WriteBytes(dir_ / "lib/orphan.xmp", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n");
  WriteBytes(dir_ / "lib/notes.txt", "not a photo");
  const std::string originals[] = {ReadBytes(cr3), ReadBytes(nef), ReadBytes(heic)};
  const std::string lib = (dir_ / "lib").string();

  const ProcessResult run = Concord({"write", "Copyright=(c) Eve", "City=Nice", lib});
  EXPECT_EQ(run.status, 0) << run.err;
  // A sidecar gets what it lacks of the original's values too, so that it
  // reads as the photo does.
  const std::string carried = "written; brought into step: Creator, Description, CreateDate, ";
  EXPECT_EQ(
      Lines(run.out),
      (std::vector<std::string>{
          cr3.string() + ": " + carried +
              "Orientation; in a new sidecar IMG_1.xmp; the original's Exif was left as it is",
          png.string() + ": written", webp.string() + ": written", dng.string() + ": written",
          nef.string() + ": " + carried +
              "Orientation; in the sidecar DSC_2.NEF.xmp; the original's Exif and IPTC were "
              "left as they are",
          heic.string() + ": " + carried +
              "Orientation; in a new sidecar phone.xmp; the original's Exif was left as it is"}));
  EXPECT_EQ(run.err,
            "concord: 6 files: 6 changed; skipped 3: 2 not photos by extension, 1 XMP sidecar "
            "without an original\n");
  EXPECT_EQ(ReadBytes(cr3), originals[0]);
  EXPECT_EQ(ReadBytes(nef), originals[1]);
  EXPECT_EQ(ReadBytes(heic), originals[2]);

  const fs::path sidecars[] = {dir_ / "lib/IMG_1.xmp", dir_ / "lib/sub/DSC_2.NEF.xmp",
                               dir_ / "lib/sub/phone.xmp"};
  std::vector<fs::path> written = {png, webp, dng};
  written.insert(written.end(), std::begin(sidecars), std::end(sidecars));
  const auto tags = Validated(written);
  for (const fs::path& file : written) {
    SCOPED_TRACE(file.string());
    const auto& of =
        tags.count(file.string()) ? tags.at(file.string()) : std::map<std::string, std::string>();
    EXPECT_EQ(of.count("XMP-dc:Rights") ? of.at("XMP-dc:Rights") : "", "(c) Eve");
    EXPECT_EQ(of.count("XMP-photoshop:City") ? of.at("XMP-photoshop:City") : "", "Nice");
    const std::string validate = of.count("ExifTool:Validate") ? of.at("ExifTool:Validate") : "";
    if (file.extension() == ".xmp") {
      EXPECT_EQ(validate, "OK") << (of.count("ExifTool:Warning") ? of.at("ExifTool:Warning") : "");
    } else {
      EXPECT_EQ(validate, "OK") << (of.count("ExifTool:Warning") ? of.at("ExifTool:Warning") : "");
    }
  }
  const auto& img = tags.count(sidecars[0].string()) ? tags.at(sidecars[0].string())
                                                     : std::map<std::string, std::string>();
  EXPECT_EQ(img.count("XMP-photoshop:SidecarForExtension")
                ? img.at("XMP-photoshop:SidecarForExtension")
                : "",
            "CR3")
      << "IMG_1.MOV shares the name";

  // Read back: the existing sidecar's rating shows, what was written reads
  // back over the original's own forms, and check finds the sidecar in
  // step (the original's IPTC city is one no change can reach).
  const ProcessResult read = Concord({"read", nef.string()});
  EXPECT_EQ(ParseRead(read.out)["Rating"], "5");
  EXPECT_EQ(ParseRead(read.out)["City"], "Nice");
  EXPECT_EQ(ParseRead(read.out)["Copyright"], "(c) Eve");
  const ProcessResult check = Concord({"check", nef.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  const ProcessResult only = Concord({"read", "--json", "--ext", "cr3", "--ext", "heic", lib});
  EXPECT_EQ(only.status, 0) << only.err;
  EXPECT_NE(only.out.find("IMG_1.CR3"), std::string::npos);
  EXPECT_NE(only.out.find("phone.HEIC"), std::string::npos);
  EXPECT_EQ(only.out.find("a.png"), std::string::npos);
  EXPECT_NE(only.err.find("4 excluded by --ext"), std::string::npos) << only.err;
}

// --sidecar never refuses a read-only original, --sidecar always keeps any
// file as it is, --sidecar-name ext names a new sidecar after the whole
// name, and the original's Exif cannot be the form a write goes through.
TEST_F(ToolFormatsTest, SidecarOptions) {
  const fs::path raw = Put("full.cr3", "IMG_2.CR3");
  const std::string raw_bytes = ReadBytes(raw);
  ProcessResult run = Concord({"write", "--sidecar", "never", "Rating=4", raw.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("a CR3 file is never written, and --sidecar never"), std::string::npos)
      << run.err;
  run = Concord({"write", "--form", "exif", "Description=x", raw.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the original is never written"), std::string::npos) << run.err;
  run = Concord({"write", "-o", (dir_ / "copy.cr3").string(), "Rating=4", raw.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("-o cannot be used for a file that is never written"), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "copy.cr3"));
  EXPECT_FALSE(fs::exists(dir_ / "IMG_2.xmp"));
  EXPECT_EQ(ReadBytes(raw), raw_bytes);
  // --backup keeps the sidecar as it was, once there is one.
  ASSERT_EQ(Concord({"write", "--backup", "Rating=2", raw.string()}).status, 0);
  EXPECT_FALSE(fs::exists(dir_ / "IMG_2.xmp_original"));
  const std::string first = ReadBytes(dir_ / "IMG_2.xmp");
  run = Concord({"write", "--backup", "Rating=3", raw.string()});
  EXPECT_NE(run.out.find("the sidecar as it was is kept as"), std::string::npos) << run.out;
  EXPECT_EQ(ReadBytes(dir_ / "IMG_2.xmp_original"), first);
  fs::remove(dir_ / "IMG_2.xmp_original");

  const fs::path jpeg = Sample("photo.jpg");
  const std::string jpeg_bytes = ReadBytes(jpeg);
  run =
      Concord({"write", "--sidecar", "always", "--sidecar-name", "ext", "Rating=5", jpeg.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("in a new sidecar photo.jpg.xmp"), std::string::npos) << run.out;
  EXPECT_EQ(ReadBytes(jpeg), jpeg_bytes);
  EXPECT_EQ(ParseRead(Concord({"read", "--sidecar", "always", jpeg.string()}).out)["Rating"], "5");
  EXPECT_NE(ParseRead(Concord({"read", jpeg.string()}).out)["Rating"], "5")
      << "a JPEG is its own XMP unless --sidecar always";

  // Both names: the one modified last is read, with a warning.
  WriteBytes(dir_ / "IMG_2.CR3.xmp",
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/"
             "02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe."
             "com/xap/1.0/\" xmp:Rating=\"1\"/></rdf:RDF></x:xmpmeta>\n");
  WriteBytes(dir_ / "IMG_2.xmp",
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/"
             "02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe."
             "com/xap/1.0/\" xmp:Rating=\"3\"/></rdf:RDF></x:xmpmeta>\n");
  const timespec older[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "IMG_2.CR3.xmp").c_str(), older, 0), 0);
  run = Concord({"read", raw.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ParseRead(run.out)["Rating"], "3");
  EXPECT_EQ(run.err, raw.string() +
                         ": warning: both IMG_2.xmp and IMG_2.CR3.xmp exist; IMG_2.xmp, modified "
                         "last, is read and written\n");
}

// An XMP file named on the command line is read and written as XMP only.
TEST_F(ToolFormatsTest, ALoneSidecarIsXmpOnly) {
  const fs::path xmp = dir_ / "notes.xmp";
  WriteBytes(xmp, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n");
  ProcessResult run = Concord({"write", "Rating=4", "City=Nice", xmp.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, xmp.string() + ": written\n");
  run = Concord({"read", xmp.string()});
  EXPECT_EQ(ParseRead(run.out)["Rating"], "4");
  EXPECT_EQ(ParseRead(run.out)["City"], "Nice");
  const auto tags = Validated({xmp});
  EXPECT_EQ(tags.count(xmp.string()) ? tags.at(xmp.string()).at("ExifTool:Validate") : "", "OK");
  // In a walk the same file, without an original, is passed over.
  run = Concord({"read", dir_.string()});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "concord: 0 files; skipped 1: 1 XMP sidecar without an original\n");
}

// A read-only original keeps disagreeing with its sidecar where only the
// original could change: sync brings the sidecar into step once, and then
// leaves it alone instead of stamping it again on every run.
TEST_F(ToolFormatsTest, SyncOfAReadOnlyOriginalSettles) {
  for (const char* fixture : {"full.nef", "full.heic"}) {
    // Names of their own: IMG.nef and IMG.heic would share IMG.xmp.
    const std::string name = fixture;
    const fs::path photo = Put(fixture, name.substr(5) + "_photo." + name.substr(5));
    ProcessResult run = Concord({"sync", photo.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("synchronised"), std::string::npos) << run.out;
    const fs::path sidecar = fs::path(photo).replace_extension(".xmp");
    const std::string once = ReadBytes(sidecar);
    for (const char* command : {"sync", "check"}) {
      run = Concord({command, photo.string()});
      if (std::string(command) == "sync") {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, photo.string() + ": unchanged (its forms are in step already)\n");
      }
    }
    EXPECT_EQ(ReadBytes(sidecar), once) << fixture;
    // A real change is still saved.
    run = Concord({"write", "City=Sète", photo.string()});
    EXPECT_NE(run.out.find("written"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(ParseRead(Concord({"read", photo.string()}).out)["City"], "Sète");
  }
}

// A camera raw format no reader here knows (a Sigma X3F) keeps its
// metadata in a sidecar alone: the original's bytes are never touched, and
// every read says its own metadata was not read.
TEST_F(ToolFormatsTest, ARawFormatNoReaderKnowsHasItsSidecarAlone) {
  const fs::path raw = dir_ / "DSC_0001.X3F";
  std::string bytes = std::string("FOVb") + std::string("\0\0\x02\0", 4);
  bytes += std::string(400, '\x5a');
  WriteBytes(raw, bytes);
  const std::string warning =
      raw.string() +
      ": warning: the original's own metadata was not read (no reader here knows X3F files); "
      "only its sidecar is read and written\n";
  ProcessResult run = Concord({"write", "Rating=4", "City=Nice", raw.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("in a new sidecar DSC_0001.xmp"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, warning);
  EXPECT_EQ(ReadBytes(raw), bytes);
  run = Concord({"read", raw.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ParseRead(run.out)["Rating"], "4");
  EXPECT_EQ(ParseRead(run.out)["City"], "Nice");
  EXPECT_EQ(run.err, warning);
  EXPECT_EQ(Concord({"check", raw.string()}).status, 0);
  // A walk takes it as a photo, and its sidecar as its sidecar.
  run = Concord({"read", dir_.string()});
  EXPECT_EQ(ParseRead(run.out)["Rating"], "4");
}

}  // namespace
