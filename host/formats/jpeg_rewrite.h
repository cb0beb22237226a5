// SPDX-License-Identifier: MIT
// A JPEG file's new head built here from the old one and the new metadata
// payloads, with no other program rewriting it: every segment that is not
// the Exif, the XMP packet or the Photoshop resources keeps its bytes and
// its place among the others (other programs find an ICC profile, an MPF
// index, a second APP1, APP8 or APP11 data where they left them, and some
// check the order), a replaced segment stays where it was, and the
// offsets that count across the head (an MPF index's, an AFCP trailer's)
// are moved by as much as the bytes they span grow or shrink. The new file
// is then the new head from memory and the old file's scan and trailers
// copied by range, with a few patched bytes placed among them: the scan is
// never read.
#ifndef CONCORD_HOST_JPEG_REWRITE_H_
#define CONCORD_HOST_JPEG_REWRITE_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"
#include "host/formats/jpeg_head.h"
#include "host/formats/jpeg_trailers.h"

namespace concord::formats {

// What a write does with one metadata payload of the head.
struct JpegPayloadEdit {
  enum class Action {
    kKeep,     // its segments stay as they are
    kRemove,   // its segments go
    kReplace,  // bytes take the place of the first of its segments; the others go
  };
  Action action = Action::kKeep;
  std::span<const uint8_t> bytes;  // for kReplace; must outlive the call

  static JpegPayloadEdit Keep() { return {}; }
  static JpegPayloadEdit Remove() { return {Action::kRemove, {}}; }
  static JpegPayloadEdit Replace(std::span<const uint8_t> bytes) {
    return {Action::kReplace, bytes};
  }
};

struct JpegHeadEdits {
  // The TIFF block after "Exif\0\0" (from "II" or "MM" on), in the APP1
  // segments with that signature. A new one goes right after SOI, or after
  // a leading APP0 JFIF or JFXX segment when there is one.
  JpegPayloadEdit exif;
  // The packet after "http://ns.adobe.com/xap/1.0/\0". A new one goes
  // right after the Exif segment, or where a new Exif segment would go.
  JpegPayloadEdit xmp;
  // The image resource block of the "Photoshop 3.0" APP13 segments, split
  // over as many as it takes, placed as ReplacePhotoshopSegments places it.
  // An empty block removes them.
  JpegPayloadEdit photoshop;
  // The extended XMP packet's segments (APP1 "http://ns.adobe.com/xmp/
  // extension/\0") are kept, whatever the main packet becomes, unless
  // this is set.
  bool drop_extended_xmp = false;
};

// The largest payloads written in one segment: for Exif, an APP1's 65533
// bytes less its signature; for XMP, two bytes under what the segment
// could take, the limit other writers keep to. A longer XMP packet must be
// split into the main and an extended packet by the caller.
inline constexpr size_t kMaxJpegExifSize = 65533 - 6;
inline constexpr size_t kMaxJpegXmpSize = 65502;

struct RewrittenJpegHead {
  JpegHead head;  // up to the first SOS marker; file_size is the new file's
  // The new head's size less the old one's: how far everything after the
  // head moves.
  int64_t shift = 0;
  // MPF indexes whose offsets needed moving but were left as they are, in
  // plain words (a structure that does not read whole, an entry pointing
  // elsewhere than after the first image). A caller may refuse the write.
  std::vector<std::string> problems;
};

// The TIFF block of the head's first Exif segment (after "Exif\0\0"): the
// Exif a reader takes and an edit starts from. Empty when there is none.
std::span<const uint8_t> ExifPayload(const JpegHead& head);

// The new head of the file whose head is original. False, with a plain-words
// error, for a payload that does not fit a segment (the Exif block over
// kMaxJpegExifSize bytes, the XMP packet over kMaxJpegXmpSize) or an empty
// one given to replace another.
bool RewriteJpegHead(const JpegHead& original, const JpegHeadEdits& edits, RewrittenJpegHead* out,
                     std::string* reason);

// The new file as the disk layer writes it: new_head at the start, then
// the old file from old_head_size to old_file_size copied by range, except
// where a patch (offsets in the old file, each after the head, within the
// file and overlapping no other) puts its bytes instead. False, with an
// error, for patches that break those rules.
bool LayOutJpegFile(uint64_t old_file_size, uint64_t old_head_size, std::vector<uint8_t> new_head,
                    std::span<const FilePatch> patches, disk::NewFileLayout* out,
                    std::string* reason);

// All of it for one file: the new head, the trailers' patches, the layout.
// problems collects those of the head and of the trailers; the layout is
// made all the same, with those offsets left as they were.
bool RewriteJpegFile(const disk::ByteSource& source, const JpegHead& original,
                     const JpegHeadEdits& edits, disk::NewFileLayout* out,
                     std::vector<std::string>* problems, std::string* reason);

}  // namespace concord::formats

#endif  // CONCORD_HOST_JPEG_REWRITE_H_
