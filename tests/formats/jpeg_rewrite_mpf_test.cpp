// SPDX-License-Identifier: MIT
// The MPF index through a head rewrite: its offsets, counted from its own
// TIFF header, still find the second image when segments after it grow or
// shrink, stay as they are when only segments before it change, and a
// malformed index is left byte for byte and reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/formats/jpeg_rewrite.h"
#include "host/formats/mpf_index.h"
#include "jpeg_rewrite_test_bytes.h"

namespace concord::formats {
namespace {

using namespace testing_bytes;

const Bytes kSecondImage = Join({kSoi, Jfif(), ImageSegments(40)});

// SOI, JFIF, Exif, the MPF segment, the XMP packet, a comment, the first
// image, then the second, which the index's second entry finds.
struct MpfFile {
  Bytes bytes;
  size_t first_size = 0;  // the first image, EOI included
  size_t tiff_at = 0;     // the MPF segment's TIFF header
};

MpfFile MakeMpfFile(bool big, const Bytes& exif, const Bytes& xmp) {
  const auto lay_out = [&](const Bytes& mpf) {
    return Join({kSoi, Jfif(), ExifSegment(exif), Segment(0xE2, mpf), XmpSegment(xmp),
                 Segment(0xFE, Text("comment")), ImageSegments(200)});
  };
  // The index's size does not depend on its offsets.
  const Bytes probe = MpfPayload({{0, 0, 0}, {0, 0, 0}}, big);
  const Bytes first_probe = lay_out(probe);
  MpfFile file;
  file.first_size = first_probe.size();
  file.tiff_at =
      std::search(first_probe.begin(), first_probe.end(), probe.begin(), probe.begin() + 4) -
      first_probe.begin() + 4;
  const Bytes mpf = MpfPayload({{0x20030000, static_cast<uint32_t>(file.first_size), 0},
                                {0x00010001, static_cast<uint32_t>(kSecondImage.size()),
                                 static_cast<uint32_t>(file.first_size - file.tiff_at)}},
                               big);
  file.bytes = Join({lay_out(mpf), kSecondImage});
  return file;
}

// The new file: the new head, then the old file from its scan on.
Bytes NewFile(const RewrittenJpegHead& out, const Bytes& old, const JpegHead& head) {
  Bytes file = out.head.bytes;
  file.insert(file.end(), old.begin() + static_cast<ptrdiff_t>(head.layout.scan_offset), old.end());
  return file;
}

const JpegSegment* FindMpf(const JpegHead& head) {
  for (const JpegSegment& segment : head.layout.segments) {
    if (IsMpfSegment(head.bytes, segment)) return &segment;
  }
  return nullptr;
}

struct ShiftCase {
  const char* name;
  bool big;
  size_t exif_size;  // new Exif block, before the index; 0 keeps it
  size_t xmp_size;   // new XMP packet, after the index; 0 keeps it
  bool add_resources;
  bool index_changes;  // else the MPF segment is byte-identical
};

void PrintTo(const ShiftCase& test, std::ostream* out) { *out << test.name; }

class MpfShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(MpfShift, SecondImageFoundInTheNewFile) {
  const ShiftCase& test = GetParam();
  const MpfFile old = MakeMpfFile(test.big, Tiff(100, 1), Packet(300, 'a'));
  const JpegHead head = ReadHead(old.bytes);
  ASSERT_FALSE(head.bytes.empty());
  const Bytes exif = Tiff(test.exif_size, 2);
  const Bytes xmp = Packet(test.xmp_size, 'b');
  const Bytes resources = Payload("8BIM", 90);
  JpegHeadEdits edits;
  if (test.exif_size > 0) edits.exif = JpegPayloadEdit::Replace(exif);
  if (test.xmp_size > 0) edits.xmp = JpegPayloadEdit::Replace(xmp);
  if (test.add_resources) edits.photoshop = JpegPayloadEdit::Replace(resources);
  RewrittenJpegHead out;
  std::string error;
  ASSERT_TRUE(RewriteJpegHead(head, edits, &out, &error)) << error;
  EXPECT_TRUE(out.problems.empty()) << out.problems.front();

  const JpegSegment* before = FindMpf(head);
  const JpegSegment* after = FindMpf(out.head);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  const std::span<const uint8_t> old_payload =
      std::span(head.bytes).subspan(before->payload_offset, before->payload_size);
  const std::span<const uint8_t> new_payload =
      std::span(out.head.bytes).subspan(after->payload_offset, after->payload_size);
  ASSERT_EQ(old_payload.size(), new_payload.size());
  EXPECT_EQ(!std::equal(old_payload.begin(), old_payload.end(), new_payload.begin()),
            test.index_changes);
  // The first image's entry stays 0; the second finds the second image.
  EXPECT_EQ(GetU32(new_payload, MpEntryOffsetField(0), test.big), 0u);
  const Bytes file = NewFile(out, old.bytes, head);
  const size_t second = after->payload_offset + kMpfSignatureSize +
                        GetU32(new_payload, MpEntryOffsetField(1), test.big);
  ASSERT_LE(second + kSecondImage.size(), file.size());
  EXPECT_TRUE(std::equal(kSecondImage.begin(), kSecondImage.end(), file.begin() + second));
  // Nothing but the offset field differs.
  for (size_t i = 0; i < new_payload.size(); ++i) {
    if (i >= MpEntryOffsetField(1) && i < MpEntryOffsetField(1) + 4) continue;
    EXPECT_EQ(old_payload[i], new_payload[i]) << "at " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Heads, MpfShift,
    ::testing::Values(ShiftCase{"SegmentAfterGrows", true, 0, 900, false, true},
                      ShiftCase{"SegmentAfterShrinks", true, 0, 20, false, true},
                      ShiftCase{"SegmentAfterGrowsLittleEndian", false, 0, 900, false, true},
                      ShiftCase{"OnlySegmentBeforeGrows", true, 3000, 0, false, false},
                      ShiftCase{"OnlySegmentBeforeShrinks", false, 10, 0, false, false},
                      ShiftCase{"BothGrow", true, 3000, 900, false, true},
                      ShiftCase{"NewResourcesAfterIt", true, 0, 0, true, true},
                      ShiftCase{"SameSizes", true, 100, 300, false, false}),
    [](const ::testing::TestParamInfo<ShiftCase>& info) { return info.param.name; });

// A malformed index: left as it is, and said.
struct MalformedCase {
  const char* name;
  void (*spoil)(Bytes* payload);  // the MPF payload, big-endian
  bool reported;
};

void PutBigU32(Bytes* payload, size_t at, uint32_t value) {
  Bytes field;
  PutU32(&field, value, true);
  std::copy(field.begin(), field.end(), payload->begin() + static_cast<ptrdiff_t>(at));
}

// The payload's layout (see MpfPayload): TIFF header at 4, the directory's
// offset at 8, its count at 12, the B002 entry at 38 (type 40, count 42,
// offset 46), the list at 54.
const MalformedCase kMalformed[] = {
    {"NoTiffHeader", [](Bytes* p) { (*p)[4] = 'X'; }, true},
    {"DirectoryOutside", [](Bytes* p) { PutBigU32(p, 8, 0xFFFF); }, true},
    {"DirectoryRunsPast", [](Bytes* p) { (*p)[12] = 0x10; }, true},
    {"ListOutside", [](Bytes* p) { PutBigU32(p, 46, 0x10000); }, true},
    {"ListNotOfWholeEntries", [](Bytes* p) { PutBigU32(p, 42, 20); }, true},
    {"ListNotUndefined", [](Bytes* p) { (*p)[41] = 4; }, true},
    {"EntryIntoTheHead", [](Bytes* p) { PutBigU32(p, MpEntryOffsetField(1), 40); }, true},
    {"EntryPastTheEnd", [](Bytes* p) { PutBigU32(p, MpEntryOffsetField(1), 0x7FFFFFF0); }, true},
    {"EntrySizePastTheEnd", [](Bytes* p) { PutBigU32(p, MpEntryOffsetField(1) - 4, 0x100000); },
     true},
    // No index at all: the attribute directory alone holds no offsets.
    {"NoIndex",
     [](Bytes* p) {
       (*p)[38] = 0xB1;
       (*p)[39] = 0x01;
     },
     false},
};

TEST(MpfMalformed, LeftAsItIsAndReported) {
  for (const MalformedCase& test : kMalformed) {
    SCOPED_TRACE(test.name);
    MpfFile file = MakeMpfFile(true, Tiff(100, 1), Packet(300, 'a'));
    // Spoil the payload in place (the segment's length does not change).
    const size_t payload_at = file.tiff_at - 4;
    const Bytes clean = MpfPayload({{0, 0, 0}, {0, 0, 0}}, true);
    Bytes payload(file.bytes.begin() + static_cast<ptrdiff_t>(payload_at),
                  file.bytes.begin() + static_cast<ptrdiff_t>(payload_at + clean.size()));
    test.spoil(&payload);
    std::copy(payload.begin(), payload.end(),
              file.bytes.begin() + static_cast<ptrdiff_t>(payload_at));
    const JpegHead head = ReadHead(file.bytes);
    ASSERT_FALSE(head.bytes.empty());
    const Bytes xmp = Packet(2000, 'b');
    JpegHeadEdits edits;
    edits.xmp = JpegPayloadEdit::Replace(xmp);
    RewrittenJpegHead out;
    std::string error;
    ASSERT_TRUE(RewriteJpegHead(head, edits, &out, &error)) << error;
    const JpegSegment* after = FindMpf(out.head);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(),
                           out.head.bytes.begin() + static_cast<ptrdiff_t>(after->payload_offset)));
    ASSERT_EQ(out.problems.size(), test.reported ? 1u : 0u);
    if (test.reported) {
      EXPECT_NE(out.problems[0].find("MPF"), std::string::npos);
    }
  }
}

// Any one byte of the index changed: the rewrite neither crashes nor reads
// outside the segment, and what it cannot adjust it leaves as it is.
TEST(MpfMalformed, AnyOneByteChangedIsSafe) {
  const MpfFile clean = MakeMpfFile(true, Tiff(100, 1), Packet(300, 'a'));
  const size_t payload_at = clean.tiff_at - 4;
  const size_t payload_size = MpfPayload({{0, 0, 0}, {0, 0, 0}}, true).size();
  const Bytes xmp = Packet(2000, 'b');
  JpegHeadEdits edits;
  edits.xmp = JpegPayloadEdit::Replace(xmp);
  for (size_t at = payload_at; at < payload_at + payload_size; ++at) {
    for (const uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      Bytes file = clean.bytes;
      file[at] = value;
      const JpegHead head = ReadHead(file);
      ASSERT_FALSE(head.bytes.empty());
      RewrittenJpegHead out;
      std::string error;
      ASSERT_TRUE(RewriteJpegHead(head, edits, &out, &error)) << error;
      if (out.problems.empty()) continue;
      const JpegSegment* after = FindMpf(out.head);
      ASSERT_NE(after, nullptr);
      EXPECT_TRUE(
          std::equal(file.begin() + static_cast<ptrdiff_t>(payload_at),
                     file.begin() + static_cast<ptrdiff_t>(payload_at + payload_size),
                     out.head.bytes.begin() + static_cast<ptrdiff_t>(after->payload_offset)))
          << "byte " << at - payload_at << " set to " << int{value};
    }
  }
}

}  // namespace
}  // namespace concord::formats
