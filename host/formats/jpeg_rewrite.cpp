// SPDX-License-Identifier: MIT
#include "host/formats/jpeg_rewrite.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "host/formats/byte_reader.h"
#include "host/formats/mpf_index.h"

namespace concord::formats {
namespace {

// Builds a new JPEG head from an old one and a set of edits, then plans the file around it.
// RewriteJpegFile runs the steps in order: the new head gives the distance by which the data after
// it moves, that distance gives the patches for offsets stored behind the scan, and the layout
// combines head, patches and ranges to copy from the old file. The old head is left untouched, and
// its offsets remain the reference for what is copied or shifted. An index whose offsets cannot be
// shifted is reported as a problem, not a failure.
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kApp1 = 0xE1;
constexpr char kExifSignature[] = "Exif\0";  // and its NUL: six bytes
// sizeof counts the literal's own terminator, so the written NUL and that one make the six bytes.
constexpr size_t kExifHeader = sizeof kExifSignature;
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // and its NUL
constexpr size_t kXmpHeader = sizeof kXmpSignature;
constexpr char kExtendedXmpSignature[] = "http://ns.adobe.com/xmp/extension/";  // and its NUL
constexpr size_t kExtendedXmpHeader = sizeof kExtendedXmpSignature;

// The size test comes first so that memcmp stays inside the payload. The size passed includes the
// closing NUL, so a longer name that merely begins alike does not match.
bool PayloadStarts(std::span<const uint8_t> file, const JpegSegment& segment, uint8_t marker,
                   const char* signature, size_t size) {
  return segment.marker == marker && segment.payload_size >= size &&
         std::memcmp(file.data() + segment.payload_offset, signature, size) == 0;
}

bool IsExif(std::span<const uint8_t> file, const JpegSegment& segment) {
  return PayloadStarts(file, segment, kApp1, kExifSignature, kExifHeader);
}
bool IsXmp(std::span<const uint8_t> file, const JpegSegment& segment) {
  return PayloadStarts(file, segment, kApp1, kXmpSignature, kXmpHeader);
}
bool IsExtendedXmp(std::span<const uint8_t> file, const JpegSegment& segment) {
  return PayloadStarts(file, segment, kApp1, kExtendedXmpSignature, kExtendedXmpHeader);
}
// Five bytes are the four letters and the literal's NUL.
bool IsJfif(std::span<const uint8_t> file, const JpegSegment& segment) {
  return PayloadStarts(file, segment, kApp0, "JFIF", 5) ||
         PayloadStarts(file, segment, kApp0, "JFXX", 5);
}

// The stored length counts its own two bytes but not the marker: 100 bytes of Exif give 2 + 6 +
// 100 = 108, written as 00 6C, in a segment of 110 bytes. It has room for 16 bits, so the payload
// must have been bounded before, as CheckReplacement does for Exif and XMP.
std::vector<uint8_t> MakeSegment(uint8_t marker, const char* signature, size_t signature_size,
                                 std::span<const uint8_t> payload) {
  const size_t length = 2 + signature_size + payload.size();
  // Sized once and filled in place (growing it piece by piece draws a
  // false bounds warning from g++ 12).
  std::vector<uint8_t> segment(2 + length);
  segment[0] = 0xFF;
  segment[1] = marker;
  segment[2] = static_cast<uint8_t>(length >> 8);
  segment[3] = static_cast<uint8_t>(length & 0xFF);
  std::memcpy(segment.data() + 4, signature, signature_size);
  std::copy(payload.begin(), payload.end(),
            segment.begin() + 4 + static_cast<ptrdiff_t>(signature_size));
  return segment;
}

// One segment of the new head: an old one by its index, or new bytes.
struct Piece {
  // When old is set, made stays empty; otherwise made is a complete segment, marker and length
  // included.
  std::optional<size_t> old;
  std::vector<uint8_t> made;
};

// Edits that keep or remove pass unchecked, as their bytes are not written.
bool CheckReplacement(const JpegPayloadEdit& edit, const char* what, size_t limit,
                      std::string* reason) {
  if (edit.action != JpegPayloadEdit::Action::kReplace) return true;
  if (edit.bytes.empty()) {
    *reason = std::string("an empty ") + what + " cannot be written: remove it instead";
    return false;
  }
  if (edit.bytes.size() > limit) {
    *reason = std::string("the ") + what + " of " + std::to_string(edit.bytes.size()) +
              " bytes does not fit a JPEG segment, which holds " + std::to_string(limit);
    return false;
  }
  return true;
}

const uint8_t kSoi[] = {0xFF, 0xD8};
const uint8_t kSosMarker[] = {0xFF, 0xDA};

}  // namespace

// The first Exif segment counts. The span points into head.bytes and lasts no longer than they do;
// it is empty when there is no such segment.
std::span<const uint8_t> ExifPayload(const JpegHead& head) {
  for (const JpegSegment& segment : head.layout.segments) {
    if (!IsExif(head.bytes, segment)) continue;
    return std::span<const uint8_t>(head.bytes)
        .subspan(segment.payload_offset + kExifHeader, segment.payload_size - kExifHeader);
  }
  return {};
}

// Works on a list of pieces first, then on joined bytes that are parsed again, and corrects the
// MPF indexes last, when the final positions are known.
bool RewriteJpegHead(const JpegHead& original, const JpegHeadEdits& edits, RewrittenJpegHead* out,
                     std::string* reason) {
  using Action = JpegPayloadEdit::Action;
  if (!CheckReplacement(edits.exif, "Exif block", kMaxJpegExifSize, reason) ||
      !CheckReplacement(edits.xmp, "XMP packet", kMaxJpegXmpSize, reason)) {
    return false;
  }
  const std::span<const uint8_t> old_bytes(original.bytes);
  const std::vector<JpegSegment>& old_segments = original.layout.segments;

  // The segments in order, the Exif and XMP ones edited in place.
  std::vector<Piece> pieces;
  std::optional<size_t> exif_piece;
  bool xmp_placed = false;
  for (size_t i = 0; i < old_segments.size(); ++i) {
    const JpegSegment& segment = old_segments[i];
    // A replacement takes the place of the first Exif segment and further ones are dropped; a
    // removal drops them all. XMP below follows the same rule.
    if (IsExif(old_bytes, segment) && edits.exif.action != Action::kKeep) {
      if (edits.exif.action == Action::kReplace && !exif_piece) {
        // Pieces are only appended during this loop, so the index stays valid until the insertions
        // after it.
        exif_piece = pieces.size();
        pieces.push_back({{}, MakeSegment(kApp1, kExifSignature, kExifHeader, edits.exif.bytes)});
      }
      continue;
    }
    if (IsXmp(old_bytes, segment) && edits.xmp.action != Action::kKeep) {
      if (edits.xmp.action == Action::kReplace && !xmp_placed) {
        xmp_placed = true;
        pieces.push_back({{}, MakeSegment(kApp1, kXmpSignature, kXmpHeader, edits.xmp.bytes)});
      }
      continue;
    }
    if (IsExtendedXmp(old_bytes, segment) && edits.drop_extended_xmp) continue;
    // Reached by an Exif segment when Exif is kept; its place is noted so that a new XMP segment
    // can follow it.
    if (!exif_piece && IsExif(old_bytes, segment)) exif_piece = pieces.size();
    pieces.push_back({i, {}});
  }
  // Where a new Exif segment goes: after SOI and a leading JFIF or JFXX.
  size_t after_jfif = 0;
  // The test of old comes first because a made piece has no old segment to look up. With JFIF,
  // JFXX and then a table, this stops at 2.
  while (after_jfif < pieces.size() && pieces[after_jfif].old &&
         IsJfif(old_bytes, old_segments[*pieces[after_jfif].old])) {
    ++after_jfif;
  }
  // No old Exif segment was there to replace. JFIF has to come directly after SOI, so the new
  // segment goes behind it.
  if (edits.exif.action == Action::kReplace && !exif_piece) {
    exif_piece = after_jfif;
    pieces.insert(pieces.begin() + static_cast<ptrdiff_t>(after_jfif),
                  {{}, MakeSegment(kApp1, kExifSignature, kExifHeader, edits.exif.bytes)});
  }
  if (edits.xmp.action == Action::kReplace && !xmp_placed) {
    // Exif is placed before this is computed: XMP goes right after it when there is one, else
    // behind the JFIF segments.
    const size_t at = exif_piece ? *exif_piece + 1 : after_jfif;
    pieces.insert(pieces.begin() + static_cast<ptrdiff_t>(at),
                  {{}, MakeSegment(kApp1, kXmpSignature, kXmpHeader, edits.xmp.bytes)});
  }

  // Joined with SOI and the SOS marker, as the segment code reads a head.
  std::vector<uint8_t> joined(std::begin(kSoi), std::end(kSoi));
  joined.reserve(original.bytes.size() + edits.exif.bytes.size() + edits.xmp.bytes.size() +
                 edits.photoshop.bytes.size() + 64);
  for (const Piece& piece : pieces) {
    if (piece.old) {
      const JpegSegment& segment = old_segments[*piece.old];
      joined.insert(joined.end(), old_bytes.begin() + static_cast<ptrdiff_t>(segment.offset),
                    old_bytes.begin() + static_cast<ptrdiff_t>(segment.offset + segment.size));
    } else {
      joined.insert(joined.end(), piece.made.begin(), piece.made.end());
    }
  }
  // The old head's bytes stop short of their SOS marker, so the parser needs one here to find
  // where the scan begins. It is cut off again below.
  joined.insert(joined.end(), std::begin(kSosMarker), std::end(kSosMarker));
  JpegLayout layout;
  if (!ParseJpegLayout(joined, &layout, reason)) {
    *reason = "the new JPEG head cannot be read back: " + *reason;
    return false;
  }
  // Photoshop data is edited on the joined bytes, since ReplacePhotoshopSegments works from a
  // parsed layout. Removal passes an empty block, and so does a replacement without bytes.
  if (edits.photoshop.action != Action::kKeep) {
    std::vector<uint8_t> replaced;
    const std::span<const uint8_t> block = edits.photoshop.action == Action::kReplace
                                               ? edits.photoshop.bytes
                                               : std::span<const uint8_t>();
    // The second parse is needed because the replacement may move segments: the first layout's
    // offsets belong to the old bytes.
    if (!ReplacePhotoshopSegments(joined, layout, block, &replaced) ||
        !ParseJpegLayout(replaced, &layout, reason)) {
      *reason = "the new JPEG head cannot be read back: " + *reason;
      return false;
    }
    joined = std::move(replaced);
  }
  // Drops the helper SOS marker, so that scan_offset equals the size of the head again.
  joined.resize(layout.scan_offset);

  // Each MPF index counts from its own TIFF header to images after the
  // scan: what lies between them grew or shrank by the difference of the
  // two distances. Every MPF segment is kept, so the n-th old one is the
  // n-th new one.
  out->problems.clear();
  std::vector<const JpegSegment*> old_mpf;
  for (const JpegSegment& segment : old_segments) {
    if (IsMpfSegment(old_bytes, segment)) old_mpf.push_back(&segment);
  }
  size_t next_mpf = 0;
  for (const JpegSegment& segment : layout.segments) {
    // The count guards old_mpf against being read past its end.
    if (!IsMpfSegment(joined, segment) || next_mpf == old_mpf.size()) continue;
    const JpegSegment& before = *old_mpf[next_mpf++];
    const uint64_t old_tiff = before.payload_offset + kMpfSignatureSize;
    const uint64_t new_tiff = segment.payload_offset + kMpfSignatureSize;
    // Example: the TIFF header at 1000 and the scan at 5000 are 4000 apart. If XMP after the index
    // grows by 200, the scan moves to 5200 and the shift is 200. If the growth lies before the
    // index, both move and the shift is 0.
    const int64_t shift = (static_cast<int64_t>(layout.scan_offset) - int64_t(new_tiff)) -
                          (static_cast<int64_t>(original.layout.scan_offset) - int64_t(old_tiff));
    if (shift == 0) continue;
    const std::span<uint8_t> payload =
        std::span(joined).subspan(segment.payload_offset, segment.payload_size);
    std::vector<uint8_t> shifted;
    std::string problem;
    // The bounds are the old scan start and the old file end, both counted from the old TIFF
    // header. The max keeps the unsigned subtraction from wrapping when file_size is smaller than
    // the head.
    if (!ShiftMpfOffsets(
            payload, original.layout.scan_offset - old_tiff,
            std::max(original.file_size, uint64_t{original.layout.scan_offset}) - old_tiff, shift,
            &shifted, &problem)) {
      // Not fatal: the segment keeps its old offsets and the rewrite goes on.
      out->problems.push_back("the MPF index at offset " + std::to_string(before.offset) +
                              " is left as it is: " + problem);
      continue;
    }
    // Written over the payload in place, so shifted must not be longer than it; the layout already
    // describes these bytes.
    std::copy(shifted.begin(), shifted.end(), payload.begin());
  }

  // Negative when the head shrank, hence signed.
  out->shift =
      static_cast<int64_t>(layout.scan_offset) - static_cast<int64_t>(original.layout.scan_offset);
  out->head.bytes = std::move(joined);
  out->head.layout = std::move(layout);
  out->head.file_size =
      static_cast<uint64_t>(static_cast<int64_t>(original.file_size) + out->shift);
  return true;
}

// Patch offsets count in the old file, and a patch replaces as many bytes as it has. Example: a
// file of 1000 with a head of 100, a new head of 130 and 4 bytes patched at 500. Bytes 100 to 499
// are copied to 130, the patch lands at 530, bytes 504 to 999 go to 534, and the new size is 1030.
bool LayOutJpegFile(uint64_t old_file_size, uint64_t old_head_size, std::vector<uint8_t> new_head,
                    std::span<const FilePatch> patches, disk::NewFileLayout* out,
                    std::string* reason) {
  if (old_head_size > old_file_size) {
    *reason = "the old head is longer than the old file";
    return false;
  }
  std::vector<const FilePatch*> sorted;
  for (const FilePatch& patch : patches) {
    if (patch.bytes.empty()) continue;
    // The offset is compared with the file size first so that the subtraction cannot wrap; adding
    // offset and size instead could overflow.
    if (patch.offset < old_head_size || patch.offset > old_file_size ||
        patch.bytes.size() > old_file_size - patch.offset) {
      *reason = "a patch at offset " + std::to_string(patch.offset) +
                " lies outside what follows the head";
      return false;
    }
    sorted.push_back(&patch);
  }
  // The walk below needs ascending offsets, both to find the gaps and to notice overlaps.
  std::sort(sorted.begin(), sorted.end(),
            [](const FilePatch* a, const FilePatch* b) { return a->offset < b->offset; });
  disk::NewFileLayout layout;
  // Taken before the move on the next line, which leaves new_head without its bytes.
  const uint64_t new_head_size = new_head.size();
  layout.head = std::move(new_head);
  // Old offsets after the head map to the new file by this much.
  const auto to_new = [&](uint64_t old_offset) {
    // Subtracting first cannot wrap, as the offsets passed are never below old_head_size; the
    // difference of the two head sizes could be negative.
    return old_offset - old_head_size + new_head_size;
  };
  // The end of the old bytes dealt with so far; the old head counts as done because new_head
  // stands for it.
  uint64_t copied = old_head_size;
  for (const FilePatch* patch : sorted) {
    // Two patches at the same offset are caught here too. Patches that merely touch are fine and
    // get no empty copy between them.
    if (patch->offset < copied) {
      *reason = "two patches overlap at offset " + std::to_string(patch->offset);
      return false;
    }
    if (patch->offset > copied) {
      layout.copies.push_back({copied, to_new(copied), patch->offset - copied});
    }
    layout.placed.push_back({to_new(patch->offset), patch->bytes});
    copied = patch->offset + patch->bytes.size();
  }
  // What follows the last patch, or everything after the head when there are no patches.
  if (copied < old_file_size) {
    layout.copies.push_back({copied, to_new(copied), old_file_size - copied});
  }
  layout.size = to_new(old_file_size);
  *out = std::move(layout);
  return true;
}

// The original head must have been read from this source, as its offsets are applied to the
// source's bytes.
bool RewriteJpegFile(const disk::ByteSource& source, const JpegHead& original,
                     const JpegHeadEdits& edits, disk::NewFileLayout* out,
                     std::vector<std::string>* problems, std::string* reason) {
  RewrittenJpegHead rewritten;
  if (!RewriteJpegHead(original, edits, &rewritten, reason)) return false;
  JpegTrailerOffsets trailers;
  // Needs the shift, so the head has to be rewritten first.
  if (!FindJpegTrailerOffsets(source, original, rewritten.shift, &trailers, reason)) return false;
  *problems = std::move(rewritten.problems);
  // Head problems come first, then those of the trailers. The list is filled before the layout is
  // made, so it is set even if that last step fails.
  problems->insert(problems->end(), trailers.problems.begin(), trailers.problems.end());
  return LayOutJpegFile(source.Size(), original.layout.scan_offset, std::move(rewritten.head.bytes),
                        trailers.patches, out, reason);
}

}  // namespace concord::formats
