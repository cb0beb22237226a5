// SPDX-License-Identifier: MIT
// The new head built from the old one: the segments kept byte for byte and
// in order, the edited ones in place or where new ones belong, the size
// limits of a segment.
#include "host/formats/jpeg_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "jpeg_rewrite_test_bytes.h"

namespace concord::formats {
namespace {

using namespace testing_bytes;
using Action = JpegPayloadEdit::Action;

// What a case does with one payload: the file has it and keeps it, has it
// and gets another, has it and loses it, or lacks it and gets one.
enum class Change { kUnchanged, kReplaced, kRemoved, kAdded };

// Each value gives a short word of letters alone, because these names are joined into test names
// and GoogleTest accepts only letters, digits and underscores there.
const char* ChangeName(Change change) {
  switch (change) {
    case Change::kUnchanged:
      return "Unchanged";
    case Change::kReplaced:
      return "Replaced";
    case Change::kRemoved:
      return "Removed";
    case Change::kAdded:
      return "Added";
  }
  // Reached only by a value outside the enumerators; it also gives every path through the function
  // a return value.
  return "";
}

// A replaced and an added payload get the same edit: Replace does not say whether the file already
// has such a segment. The rewrite must find that out from the old head and either reuse the place
// or choose one.
JpegPayloadEdit EditFor(Change change, const Bytes& bytes) {
  switch (change) {
    case Change::kUnchanged:
      return JpegPayloadEdit::Keep();
    case Change::kRemoved:
      return JpegPayloadEdit::Remove();
    default:
      return JpegPayloadEdit::Replace(bytes);
  }
}

// Old and new payloads are made with different sizes and fill arguments, so an old block left
// behind cannot pass for the new one, and a replacement also moves everything after it.
const Bytes kOldExif = Tiff(120, 3);
const Bytes kNewExif = Tiff(900, 5);
const Bytes kOldXmp = Packet(40, 'a');
const Bytes kNewXmp = Packet(700, 'b');
const Bytes kOldResources = Payload("8BIM", 60, 9);
const Bytes kNewResources = Payload("8BIM", 400, 11);

// Segments no write of these three payloads may touch.
const Bytes kJfif = Jfif();
const Bytes kIcc = IccSegment();
// The single entry has offset 0, which a rewrite leaves at 0. The index can therefore be expected
// byte for byte even when segments after it change size.
const Bytes kMpf = Segment(0xE2, MpfPayload({{0x20030000, 500, 0}}));
// Shares the APP1 marker with Exif and XMP but has another signature, so a rewrite that went by
// the marker alone would replace or remove it. The explicit length 8 keeps the terminating zero in
// the signature.
const Bytes kOtherApp1 = Segment(0xE1, Payload(std::string_view("Concord\0", 8), 20));
const Bytes kApp8 = Segment(0xE8, Payload(std::string_view("SPIFF\0", 6), 26));
const Bytes kApp11 = Segment(0xEB, Payload("JP", 30));
const Bytes kAdobe = Segment(0xEE, Payload("Adobe", 7));
const Bytes kComment = Segment(0xFE, Text("a comment"));
// Extended XMP is a segment apart from the XMP packet: removing or replacing the packet leaves it,
// and only drop_extended_xmp takes it out.
const Bytes kExtendedXmp = ExtendedXmpSegment();

using Combination = std::tuple<Change, Change, Change>;  // Exif, XMP, resources

// Runs over all 4 x 4 x 4 = 64 ways to treat the three payloads at once, since the place of a new
// XMP depends on what happens to the Exif.
class EveryCombination : public ::testing::TestWithParam<Combination> {};

TEST_P(EveryCombination, KeepsOtherSegmentsAndPlacesEditedOnes) {
  const auto [exif, xmp, resources] = GetParam();
  // The edited segments stand away from where new ones would go, so that a
  // replaced one staying put and a new one being placed look different.
  std::vector<Bytes> old_segments = {kJfif, kIcc};
  // kAdded means that the file lacks the payload, so its old segment is left out; in the other
  // three cases it is present.
  if (exif != Change::kAdded) old_segments.push_back(ExifSegment(kOldExif));
  old_segments.insert(old_segments.end(), {kMpf, kOtherApp1, kApp8});
  if (resources != Change::kAdded) old_segments.push_back(PhotoshopSegment(kOldResources));
  old_segments.insert(old_segments.end(), {kApp11, kAdobe, kComment});
  if (xmp != Change::kAdded) old_segments.push_back(XmpSegment(kOldXmp));
  old_segments.push_back(kExtendedXmp);
  Bytes file = kSoi;
  for (const Bytes& segment : old_segments) file.insert(file.end(), segment.begin(), segment.end());
  const Bytes image = ImageSegments();
  file.insert(file.end(), image.begin(), image.end());
  const JpegHead head = ReadHead(file);
  ASSERT_FALSE(head.bytes.empty());

  // What the new head must hold, built from the rules: a new Exif after
  // JFIF, a new XMP after the Exif (or where it would go), new resources
  // after the application segments that follow SOI (APP14 here).
  const bool exif_after = exif == Change::kUnchanged || exif == Change::kReplaced;
  // For a removed payload this still builds a segment, but none of the pushes below uses it.
  const Bytes exif_segment = ExifSegment(exif == Change::kUnchanged ? kOldExif : kNewExif);
  const Bytes xmp_segment = XmpSegment(xmp == Change::kUnchanged ? kOldXmp : kNewXmp);
  const Bytes resources_segment =
      PhotoshopSegment(resources == Change::kUnchanged ? kOldResources : kNewResources);
  std::vector<Bytes> expected = {kJfif};
  // The order of these pushes encodes the placement rule. With XMP added, an added Exif gives
  // JFIF, Exif, XMP, ICC; a removed Exif gives JFIF, XMP, ICC; a kept or replaced one gives JFIF,
  // ICC, Exif, XMP.
  if (exif == Change::kAdded) expected.push_back(exif_segment);
  if (xmp == Change::kAdded && !exif_after) expected.push_back(xmp_segment);
  expected.push_back(kIcc);
  if (exif_after) expected.push_back(exif_segment);
  if (xmp == Change::kAdded && exif_after) expected.push_back(xmp_segment);
  expected.insert(expected.end(), {kMpf, kOtherApp1, kApp8});
  if (resources == Change::kUnchanged || resources == Change::kReplaced)
    expected.push_back(resources_segment);
  expected.insert(expected.end(), {kApp11, kAdobe});
  // The comment segment is not an application segment, so it ends the run that new resources
  // follow: they land between APP14 and the comment.
  if (resources == Change::kAdded) expected.push_back(resources_segment);
  expected.push_back(kComment);
  if (xmp == Change::kUnchanged || xmp == Change::kReplaced) expected.push_back(xmp_segment);
  expected.push_back(kExtendedXmp);
  // The image's own segments before the scan.
  const std::vector<Bytes> old_all = SegmentBytes(head);
  // The four segments that ImageSegments puts before the scan are taken from the old head as
  // parsed. The 4 must match what that helper writes; with another count, expected would miss some
  // or repeat edited ones.
  expected.insert(expected.end(), old_all.end() - 4, old_all.end());

  JpegHeadEdits edits;
  edits.exif = EditFor(exif, kNewExif);
  edits.xmp = EditFor(xmp, kNewXmp);
  edits.photoshop = EditFor(resources, kNewResources);
  RewrittenJpegHead out;
  std::string error;
  ASSERT_TRUE(RewriteJpegHead(head, edits, &out, &error)) << error;
  // One comparison covers content, order and count, so a lost, doubled or moved segment fails it.
  EXPECT_EQ(SegmentBytes(out.head), expected);
  EXPECT_TRUE(out.problems.empty());
  EXPECT_EQ(out.head.bytes.size(), out.head.layout.scan_offset);
  // Both sizes are made signed before subtracting, because removing payloads makes the new head
  // shorter and the shift negative.
  EXPECT_EQ(out.shift,
            static_cast<int64_t>(out.head.bytes.size()) - static_cast<int64_t>(head.bytes.size()));
  EXPECT_EQ(out.head.file_size, file.size() + out.shift);
}

// The generated names must be unique within the suite; spelling out all three changes ensures
// that, as in ExifReplacedXmpAddedResourcesUnchanged.
INSTANTIATE_TEST_SUITE_P(Edits, EveryCombination,
                         ::testing::Combine(::testing::Values(Change::kUnchanged, Change::kReplaced,
                                                              Change::kRemoved, Change::kAdded),
                                            ::testing::Values(Change::kUnchanged, Change::kReplaced,
                                                              Change::kRemoved, Change::kAdded),
                                            ::testing::Values(Change::kUnchanged, Change::kReplaced,
                                                              Change::kRemoved, Change::kAdded)),
                         [](const ::testing::TestParamInfo<Combination>& info) {
                           return std::string("Exif") + ChangeName(std::get<0>(info.param)) +
                                  "Xmp" + ChangeName(std::get<1>(info.param)) + "Resources" +
                                  ChangeName(std::get<2>(info.param));
                         });

// Where new segments go in heads of other shapes, and what goes with the
// replaced ones.
struct PlacementCase {
  const char* name;
  // Only what stands between SOI and the image's own segments; expected is given the same way, and
  // the test appends the image's part to both.
  std::vector<Bytes> old_segments;
  JpegHeadEdits edits;
  std::vector<Bytes> expected;
};

// The last two arguments can be left out by cases that concern only Exif and XMP.
JpegHeadEdits Edits(JpegPayloadEdit exif, JpegPayloadEdit xmp, JpegPayloadEdit photoshop = {},
                    bool drop_extended = false) {
  JpegHeadEdits edits;
  edits.exif = exif;
  edits.xmp = xmp;
  edits.photoshop = photoshop;
  edits.drop_extended_xmp = drop_extended;
  return edits;
}

const Bytes kBigResources = Payload("8BIM", 70000, 13);
// An APP0 segment that is not JFIF or JFXX. New segments go before it, so the marker alone does
// not earn it the leading place.
const Bytes kAvi1 = Segment(0xE0, Payload("AVI1", 10));
const Bytes kSecondExif = ExifSegment(Tiff(30, 21));
const Bytes kSecondXmp = XmpSegment(Packet(10, 'c'));

std::vector<PlacementCase> PlacementCases() {
  const auto keep = JpegPayloadEdit::Keep();
  const auto remove = JpegPayloadEdit::Remove();
  // The new payloads come from file-scope constants, so they outlive this function whether or not
  // an edit holds its own copy.
  const auto new_exif = JpegPayloadEdit::Replace(kNewExif);
  const auto new_xmp = JpegPayloadEdit::Replace(kNewXmp);
  const Bytes exif = ExifSegment(kNewExif);
  const Bytes xmp = XmpSegment(kNewXmp);
  const Bytes old_exif = ExifSegment(kOldExif);
  const Bytes old_xmp = XmpSegment(kOldXmp);
  // A segment's length field holds at most 65535 and counts its own 2 bytes; the 14-byte Photoshop
  // signature leaves 65535 - 2 - 14 = 65519 bytes for resources. The rest goes into a second
  // segment with its own signature.
  const Bytes big_first =
      PhotoshopSegment(Bytes(kBigResources.begin(), kBigResources.begin() + 65519));
  const Bytes big_second =
      PhotoshopSegment(Bytes(kBigResources.begin() + 65519, kBigResources.end()));
  // Duplicates follow the edit: replacing Exif or XMP drops later segments of that kind, while
  // keeping the Exif keeps both. An empty resource block counts as a removal, unlike an empty Exif
  // block, which is refused.
  return {
      {"NoApplicationSegments", {}, Edits(new_exif, new_xmp), {exif, xmp}},
      {"AfterJfifAndJfxx",
       {kJfif, Jfxx(), kIcc},
       Edits(new_exif, new_xmp),
       {kJfif, Jfxx(), exif, xmp, kIcc}},
      {"OtherApp0DoesNotLead", {kAvi1, kIcc}, Edits(new_exif, new_xmp), {exif, xmp, kAvi1, kIcc}},
      {"XmpAfterKeptExif",
       {kJfif, kIcc, old_exif, kComment},
       Edits(keep, new_xmp),
       {kJfif, kIcc, old_exif, xmp, kComment}},
      {"XmpWhereExifWouldGo", {kJfif, kIcc, old_exif}, Edits(remove, new_xmp), {kJfif, xmp, kIcc}},
      {"SecondExifGoesWithTheFirst",
       {kJfif, old_exif, kIcc, kSecondExif},
       Edits(new_exif, keep),
       {kJfif, exif, kIcc}},
      {"SecondExifKeptWhenExifKept",
       {kJfif, old_exif, kIcc, kSecondExif},
       Edits(keep, new_xmp),
       {kJfif, old_exif, xmp, kIcc, kSecondExif}},
      {"SecondXmpGoesWithTheFirst",
       {old_xmp, kComment, kSecondXmp},
       Edits(keep, new_xmp),
       {xmp, kComment}},
      {"ExtendedXmpKeptWhenXmpRemoved",
       {old_xmp, kExtendedXmp},
       Edits(keep, remove),
       {kExtendedXmp}},
      {"ExtendedXmpDroppedOnRequest",
       {old_xmp, kExtendedXmp, kExtendedXmp},
       Edits(keep, keep, keep, true),
       {old_xmp}},
      {"OtherApp1NeverTakenForExif", {kOtherApp1}, Edits(new_exif, keep), {exif, kOtherApp1}},
      {"LargeResourceBlockSplit",
       {kJfif, kComment},
       Edits(keep, keep, JpegPayloadEdit::Replace(kBigResources)),
       {kJfif, big_first, big_second, kComment}},
      {"EmptyResourceBlockRemoves",
       {kJfif, PhotoshopSegment(kOldResources), kComment},
       Edits(keep, keep, JpegPayloadEdit::Replace({})),
       {kJfif, kComment}},
  };
}

TEST(JpegRewritePlacement, PlacesAndDropsSegments) {
  for (const PlacementCase& test : PlacementCases()) {
    SCOPED_TRACE(test.name);
    Bytes file = kSoi;
    for (const Bytes& segment : test.old_segments)
      file.insert(file.end(), segment.begin(), segment.end());
    const Bytes image = ImageSegments();
    file.insert(file.end(), image.begin(), image.end());
    const JpegHead head = ReadHead(file);
    ASSERT_FALSE(head.bytes.empty());
    // Copied because the image's four segments are appended, and the case itself is const.
    std::vector<Bytes> expected = test.expected;
    const std::vector<Bytes> old_all = SegmentBytes(head);
    expected.insert(expected.end(), old_all.end() - 4, old_all.end());

    RewrittenJpegHead out;
    std::string error;
    ASSERT_TRUE(RewriteJpegHead(head, test.edits, &out, &error)) << error;
    EXPECT_EQ(SegmentBytes(out.head), expected);
  }
}

// A payload that one segment cannot hold is refused; one that fits
// exactly is written.
TEST(JpegRewriteLimits, RefusesPayloadsASegmentCannotHold) {
  struct Case {
    const char* name;
    size_t exif_size;  // 0: kept
    size_t xmp_size;
    // Needed as a flag of its own, since an exif_size of 0 already means that the Exif is kept.
    bool empty_exif;
    bool written;
  };
  const Case cases[] = {
      {"ExifFillsItsSegment", kMaxJpegExifSize, 0, false, true},
      {"ExifOneByteOver", kMaxJpegExifSize + 1, 0, false, false},
      {"XmpFillsItsSegment", 0, kMaxJpegXmpSize, false, true},
      {"XmpOneByteOver", 0, kMaxJpegXmpSize + 1, false, false},
      {"EmptyExif", 0, 0, true, false},
  };
  // JFIF comes first, so a new Exif or XMP segment is the second one listed; the size check below
  // relies on that index.
  Bytes file = Join({kSoi, kJfif, ImageSegments()});
  const JpegHead head = ReadHead(file);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Bytes exif(test.exif_size, 0x4D);
    const Bytes xmp(test.xmp_size, ' ');
    JpegHeadEdits edits;
    if (test.exif_size > 0 || test.empty_exif) edits.exif = JpegPayloadEdit::Replace(exif);
    if (test.xmp_size > 0) edits.xmp = JpegPayloadEdit::Replace(xmp);
    RewrittenJpegHead out;
    std::string error;
    EXPECT_EQ(RewriteJpegHead(head, edits, &out, &error), test.written) << error;
    if (test.written) {
      // The segment's length field: its largest value.
      const JpegSegment& segment = out.head.layout.segments[1];
      // The size counts the 2 marker bytes that the length field leaves out. A full Exif segment
      // has 65535 + 2 = 65537 bytes; the XMP limit stops 2 bytes sooner, at 65535, which puts
      // 65533 in the length field.
      EXPECT_EQ(segment.size, 0xFFFF + 2 - (test.xmp_size > 0 ? 2 : 0));
    } else {
      // The message must name the right reason: an empty block and an oversized one are refused
      // with different words.
      EXPECT_NE(error.find(test.empty_exif ? "empty" : "does not fit"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace concord::formats
