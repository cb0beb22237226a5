// SPDX-License-Identifier: MIT
// The limit on an XMP packet, in every kind of file that holds one: a
// packet past it is refused when the file is read (before exiv2 parses it,
// where it can be measured) and when a change would write one, which then
// leaves the file as it was; one within it reads and writes as ever. The
// limit is lowered for the test, so that small files stand for large ones.
#include <gtest/gtest.h>

#include <string>

#include "host/store/xmp_packet.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::OpenFor;

class LimitScope {
 public:
  explicit LimitScope(size_t bytes) { concord::store::SetXmpPacketLimitForTesting(bytes); }
  ~LimitScope() { concord::store::SetXmpPacketLimitForTesting(0); }
};

constexpr size_t kLimit = 16 * 1024;

struct LimitCase {
  const char* label;
  const char* fixture;  // host or format fixture; "xmp" for an XMP file on its own
  const char* name;     // the copy's name
  const char* sidecar;  // the file a change writes, when not the copy itself
};

const LimitCase kCases[] = {
    {"Tiff", "host_full.tif", "a.tif", nullptr}, {"Png", "full.png", "a.png", nullptr},
    {"Webp", "full.webp", "a.webp", nullptr},    {"RawSidecar", "full.nef", "a.nef", "a.xmp"},
    {"XmpFile", "xmp", "a.xmp", nullptr},
};

std::string Place(ScratchDir& dir, const LimitCase& row) {
  const std::string fixture = row.fixture;
  if (fixture == "xmp") {
    const std::string text =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
        "photoshop:City=\"Lyon\"/></rdf:RDF></x:xmpmeta>\n";
    const std::string file = dir.path() + "/" + row.name;
    WriteFile(file, std::vector<uint8_t>(text.begin(), text.end()));
    return file;
  }
  return fixture.rfind("full.", 0) == 0 ? dir.CopyFormat(fixture, row.name)
                                        : dir.Copy(fixture, row.name);
}

bool SetDescription(const std::string& file, size_t length, std::string* reason) {
  concord::store::ExivStorePtr store =
      concord::store::OpenExivStore(file, reason, OpenFor::kWriting);
  if (!store) return false;
  TestPath path = XmpPath(store->GetFormatCode(), kXmpAlt, u"dc:description");
  if (store->SetValue(&path, Text(std::u16string(length, u'd')).get()) != 0) {
    *reason = "cannot set the description";
    return false;
  }
  return store->Save(reason);
}

class XmpLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(XmpLimit, APacketPastTheLimitIsRefusedOnReadAndOnWrite) {
  const LimitCase& row = GetParam();
  ScratchDir dir;
  const std::string file = Place(dir, row);
  const std::string written = row.sidecar ? dir.path() + "/" + row.sidecar : file;
  std::string reason;
  // Within the limit: a packet of half of it is written and read.
  ASSERT_TRUE(SetDescription(file, kLimit / 2, &reason)) << reason;
  {
    LimitScope limit(kLimit);
    EXPECT_TRUE(concord::store::OpenExivStore(file, &reason)) << reason;
    // A change that would pass the limit is refused, and writes nothing.
    const std::vector<uint8_t> before = ReadFile(written);
    EXPECT_FALSE(SetDescription(file, kLimit + 1024, &reason));
    EXPECT_NE(reason.find("bytes, more than the 16 KB of XMP concord reads or writes"),
              std::string::npos)
        << reason;
    EXPECT_EQ(ReadFile(written), before);
  }
  // A file with a larger packet (written under the usual limit) is
  // refused once the limit is lower.
  ASSERT_TRUE(SetDescription(file, kLimit + 1024, &reason)) << reason;
  LimitScope limit(kLimit);
  EXPECT_FALSE(concord::store::OpenExivStore(file, &reason));
  EXPECT_NE(reason.find("bytes, more than the 16 KB of XMP concord reads or writes"),
            std::string::npos)
      << reason;
  EXPECT_FALSE(concord::store::OpenExivStore(file, &reason, OpenFor::kWriting));
}

INSTANTIATE_TEST_SUITE_P(Files, XmpLimit, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// At the real limit, a sidecar past it is refused without being read: a
// file of holes stands for it.
TEST(XmpLimit, ASidecarPastSixtyFourMegabytesIsRefusedUnread) {
  ScratchDir dir;
  const std::string original = dir.CopyFormat("full.nef", "b.nef");
  const std::string sidecar = dir.path() + "/b.xmp";
  WriteFile(sidecar, {});
  ASSERT_EQ(
      truncate(sidecar.c_str(), static_cast<off_t>(concord::store::kMaxXmpPacketBytes + 4096)), 0);
  std::string reason;
  EXPECT_FALSE(concord::store::OpenExivStore(original, &reason));
  EXPECT_NE(
      reason.find("the sidecar " + sidecar + " is 67112960 bytes, more than the 64 MB of XMP"),
      std::string::npos)
      << reason;
}

}  // namespace
}  // namespace store_test
