// SPDX-License-Identifier: MIT
// The trailers after a JPEG file's image, found from its end: the AFCP
// trailer's offsets patched so that they still find its data once
// everything after the head has moved, the trailers that hold no offsets
// walked past, malformed ones left alone and reported, and the scan never
// read.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/formats/jpeg_rewrite.h"
#include "host/formats/jpeg_trailers.h"
#include "jpeg_rewrite_test_bytes.h"

namespace concord::formats {
namespace {

using namespace testing_bytes;
using Kind = JpegTrailerKind;
using Entries = std::vector<std::pair<std::string, Bytes>>;

const Entries kEntries = {{"TEXT", Text("text after the image")},
                          {"IPTC", Payload("\x1c\x02", 40)},
                          {"Nail", Payload("", 70, 5)}};

Bytes FotoStationRecord(uint16_t tag, const Bytes& data) {
  Bytes out = data;
  PutU16(&out, tag, true);
  PutU32(&out, static_cast<uint32_t>(data.size() + 10), true);
  PutU32(&out, 0xA1B2C3D4, true);
  return out;
}

Bytes PhotoMechanicBlock(const Bytes& data) {
  Bytes out = data;
  PutU32(&out, static_cast<uint32_t>(data.size()), true);
  const Bytes signature = Text("cbipcbbl");
  out.insert(out.end(), signature.begin(), signature.end());
  return out;
}

// An AFCP trailer whose closing record or header is spoilt: the byte at
// `at` (from the trailer's start, or from its end when negative) set.
Bytes SpoiltAfcp(uint64_t start, ptrdiff_t at, uint32_t value, bool whole_field = true) {
  Bytes out = AfcpTrailer(start, kEntries);
  const size_t where = at < 0 ? out.size() + at : static_cast<size_t>(at);
  if (whole_field) {
    Bytes field;
    PutU32(&field, value, true);
    std::copy(field.begin(), field.end(), out.begin() + static_cast<ptrdiff_t>(where));
  } else {
    out[where] = static_cast<uint8_t>(value);
  }
  return out;
}

// The entries an AFCP trailer ending at end finds, read as another reader
// reads them: the closing record points at the header, whose entries
// point at their data. Empty when any of it does not hold.
Entries ReadAfcp(const Bytes& file, size_t end, bool big) {
  if (end < 12 || end > file.size()) return {};
  const size_t start = GetU32(file, end - 8, big);
  if (start + 12 > end || std::string(file.begin() + start, file.begin() + start + 3) != "AXS")
    return {};
  const size_t count =
      big ? (file[start + 6] << 8) | file[start + 7] : (file[start + 7] << 8) | file[start + 6];
  Entries entries;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = start + 12 + 12 * i;
    const size_t size = GetU32(file, entry + 4, big);
    const size_t offset = GetU32(file, entry + 8, big);
    if (offset + size > file.size()) return {};
    entries.emplace_back(std::string(file.begin() + entry, file.begin() + entry + 4),
                         Bytes(file.begin() + offset, file.begin() + offset + size));
  }
  return entries;
}

struct TrailerCase {
  const char* name;
  std::function<Bytes(uint64_t start)> trailers;  // what follows EOI, which ends at start
  int64_t shift;
  std::vector<Kind> kinds;
  size_t patches;
  bool problem;
  std::string unwalked;
  bool big = true;  // of the AFCP trailer, whose entries are then checked
};

void PrintTo(const TrailerCase& test, std::ostream* out) { *out << test.name; }

const TrailerCase kTrailerCases[] = {
    {"NoTrailer", [](uint64_t) { return Bytes(); }, 300, {}, 0, false, ""},
    {"AfcpBigEndianAfterAGrownHead",
     [](uint64_t start) { return AfcpTrailer(start, kEntries); },
     300,
     {Kind::kAfcp},
     4,
     false,
     ""},
    {"AfcpLittleEndianAfterAShrunkHead",
     [](uint64_t start) { return AfcpTrailer(start, kEntries, false); },
     -200,
     {Kind::kAfcp},
     4,
     false,
     "",
     false},
    {"AfcpHeadUnchanged",
     [](uint64_t start) { return AfcpTrailer(start, kEntries); },
     0,
     {Kind::kAfcp},
     0,
     false,
     ""},
    {"AfcpThenPhotoMechanic",
     [](uint64_t start) {
       return Join({AfcpTrailer(start, kEntries), PhotoMechanicBlock(Payload("\x1c\x02", 30))});
     },
     77,
     {Kind::kAfcp, Kind::kPhotoMechanic},
     4,
     false,
     ""},
    {"AfcpThenFotoStation",
     [](uint64_t start) {
       return Join({AfcpTrailer(start, kEntries), FotoStationRecord(1, Payload("", 25)),
                    FotoStationRecord(3, Payload("", 90))});
     },
     1000,
     {Kind::kAfcp, Kind::kFotoStation},
     4,
     false,
     ""},
    {"PhotoMechanicAlone",
     [](uint64_t) { return PhotoMechanicBlock(Payload("\x1c\x02", 3000)); },
     50,
     {Kind::kPhotoMechanic},
     0,
     false,
     ""},
    {"AfcpPointingElsewhere",
     [](uint64_t start) { return SpoiltAfcp(start, -8, static_cast<uint32_t>(start + 5)); },
     300,
     {},
     0,
     true,
     "AFCP"},
    {"AfcpPointingIntoTheHead",
     [](uint64_t) { return SpoiltAfcp(0, -8, 10); },
     300,
     {},
     0,
     true,
     "AFCP"},
    {"AfcpPointingPastItself",
     [](uint64_t start) { return SpoiltAfcp(start, -8, static_cast<uint32_t>(start + 1000)); },
     300,
     {},
     0,
     true,
     "AFCP"},
    {"AfcpDirectoryRunsPast",
     [](uint64_t start) { return SpoiltAfcp(start, 6, 0x01, false); },
     300,
     {Kind::kAfcp},
     0,
     true,
     ""},
    {"AfcpEntryIntoTheHead",
     [](uint64_t start) { return SpoiltAfcp(start, 12 + 12 + 8, 20); },
     300,
     {Kind::kAfcp},
     0,
     true,
     ""},
    {"AfcpEntryPastTheEnd",
     [](uint64_t start) { return SpoiltAfcp(start, 12 + 4, 0x100000); },
     300,
     {Kind::kAfcp},
     0,
     true,
     ""},
    {"AfcpSpoiltHeadUnchanged",
     [](uint64_t start) { return SpoiltAfcp(start, -8, static_cast<uint32_t>(start + 5)); },
     0,
     {},
     0,
     false,
     "AFCP"},
    {"SamsungAudioOffsets",
     [](uint64_t) {
       return Join({Payload("QDIO", 30), Text(std::string_view("\0\0QDIOBS", 8))});
     },
     300,
     {},
     0,
     true,
     "Samsung"},
    {"CanonVrd",
     [](uint64_t) {
       return Join({Payload("", 100), Text(std::string_view("CANON OPTIONAL DATA\0", 20)),
                    Payload("", 44)});
     },
     300,
     {},
     0,
     false,
     "CanonVRD"},
};

class Trailers : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(Trailers, PatchesKeepOffsetsRight) {
  const TrailerCase& test = GetParam();
  // A head long enough to shrink, a scan of its own.
  const Bytes image = Join({kSoi, Jfif(), Segment(0xFE, Payload("", 600)), ImageSegments(5000)});
  const Bytes after = test.trailers(image.size());
  const Bytes file = Join({image, after});
  const JpegHead head = ReadHead(file);
  ASSERT_FALSE(head.bytes.empty());
  RecordingSource source(file);
  JpegTrailerOffsets found;
  std::string error;
  ASSERT_TRUE(FindJpegTrailerOffsets(source, head, test.shift, &found, &error)) << error;

  std::vector<Kind> kinds;
  for (const JpegTrailer& trailer : found.trailers) kinds.push_back(trailer.kind);
  EXPECT_EQ(kinds, test.kinds);
  EXPECT_EQ(found.patches.size(), test.patches);
  EXPECT_EQ(!found.problems.empty(), test.problem);
  EXPECT_EQ(found.unwalked, test.unwalked);
  // Only the end of the file is read: the trailers and a footer's worth.
  EXPECT_FALSE(source.Touched(0, image.size() - 64));

  if (test.kinds.empty() || test.kinds[0] != Kind::kAfcp || test.problem) return;
  // The new file: a head shift bytes longer, the rest patched.
  Bytes moved = file;
  for (const FilePatch& patch : found.patches) {
    std::copy(patch.bytes.begin(), patch.bytes.end(),
              moved.begin() + static_cast<ptrdiff_t>(patch.offset));
  }
  Bytes new_file(static_cast<size_t>(static_cast<int64_t>(head.bytes.size()) + test.shift), 0);
  new_file.insert(new_file.end(), moved.begin() + static_cast<ptrdiff_t>(head.bytes.size()),
                  moved.end());
  const JpegTrailer& afcp = found.trailers[0];
  EXPECT_EQ(ReadAfcp(new_file, afcp.offset + afcp.size + test.shift, test.big), kEntries);
}

INSTANTIATE_TEST_SUITE_P(Files, Trailers, ::testing::ValuesIn(kTrailerCases),
                         [](const ::testing::TestParamInfo<TrailerCase>& info) {
                           return info.param.name;
                         });

TEST(TrailersUnreadable, FailsWithAnError) {
  const Bytes file = Join({kSoi, Jfif(), ImageSegments(100)});
  const JpegHead head = ReadHead(file);
  // The source claims more than it holds: its end cannot be read.
  disk::MemoryByteSource source(file, file.size() + 100);
  JpegTrailerOffsets found;
  std::string error;
  EXPECT_FALSE(FindJpegTrailerOffsets(source, head, 10, &found, &error));
  EXPECT_FALSE(error.empty());
}

// Any one byte of an AFCP trailer changed: the walk neither crashes nor
// reads outside the file, and a trailer it reports is not patched.
TEST(TrailersMalformed, AnyOneByteOfAnAfcpTrailerChangedIsSafe) {
  const Bytes image = Join({kSoi, Jfif(), ImageSegments(500)});
  const Bytes clean = Join({image, AfcpTrailer(image.size(), kEntries)});
  const JpegHead head = ReadHead(clean);
  ASSERT_FALSE(head.bytes.empty());
  for (size_t at = image.size(); at < clean.size(); ++at) {
    for (const uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      Bytes file = clean;
      file[at] = value;
      disk::MemoryByteSource source(file);
      JpegTrailerOffsets found;
      std::string error;
      ASSERT_TRUE(FindJpegTrailerOffsets(source, head, 123, &found, &error)) << error;
      if (!found.problems.empty()) {
        EXPECT_TRUE(found.patches.empty()) << "byte " << at << " set to " << int{value};
      }
      for (const FilePatch& patch : found.patches) {
        EXPECT_GE(patch.offset, head.bytes.size());
        EXPECT_LE(patch.offset + patch.bytes.size(), file.size());
      }
    }
  }
}

}  // namespace
}  // namespace concord::formats
