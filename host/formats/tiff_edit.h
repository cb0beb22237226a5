// SPDX-License-Identifier: MIT
// An edit of a TIFF structure (a JPEG's Exif block, a whole TIFF file) that
// keeps every byte it does not own where it was. The original's data stays
// in place; a changed value that fits its entry, or a changed directory
// that keeps its number of entries, is patched where it lies, and what is
// new (a value too long for its entry, a directory that gains or loses
// entries, a directory created) is written after the original's end, with
// only the one pointer that leads to it patched.
//
// Why: a maker note, a PrintIM block or a thumbnail is found through
// offsets that count from the TIFF header, often from inside bytes no
// writer understands (a maker note's own directory). A re-layout moves
// them or what they point at, and those offsets then point at garbage:
// lens, serial and focus data are lost without a word. Bytes that never
// move need no offset fixed.
//
// The plan is made by reading the original by ranges (its header, its
// directories and a few small values), never whole, so the image data of a
// large TIFF file is not read; it is then applied to bytes in memory or
// laid out as a new file copied from the old one by the kernel.
#ifndef CONCORD_HOST_TIFF_EDIT_H_
#define CONCORD_HOST_TIFF_EDIT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"

namespace concord::formats {

// The directories an edit can change. Every other directory (the
// sub-images of a DNG, a maker note's inner directories, pages after the
// second) is kept, never changed.
enum class TiffDirectoryId : uint8_t {
  kIfd0,     // the first image directory, the header's first
  kExif,     // IFD0's 0x8769
  kGps,      // IFD0's 0x8825
  kInterop,  // the Exif directory's 0xA005
  kIfd1,     // IFD0's next directory: a JPEG's thumbnail
};

// One entry set to a value, or removed. The pointer tags of the
// sub-directories (0x8769 and 0x8825 in IFD0, 0xA005 in Exif) are the
// editor's own: setting one is refused, removing one removes its
// directory (and the interoperability directory with the Exif one). Tags
// whose value is the offset of data (strips, tiles, a thumbnail, SubIFDs)
// cannot be set, since the editor does not place what they point at; they
// can be removed. A directory other than IFD0 that an edit leaves empty is
// removed with its pointer.
struct TiffChange {
  TiffDirectoryId directory = TiffDirectoryId::kIfd0;
  uint16_t tag = 0;
  bool remove = false;
  uint16_t type = 0;  // a classic TIFF type, 1 (BYTE) to 12 (DOUBLE)
  uint32_t count = 0;
  std::vector<uint8_t> value;  // count items of the type, in the block's byte order

  static TiffChange Set(TiffDirectoryId directory, uint16_t tag, uint16_t type, uint32_t count,
                        std::vector<uint8_t> value);
  static TiffChange Remove(TiffDirectoryId directory, uint16_t tag);
};

// How large the edited block may grow, and the words an error gives when
// it would not fit: "<block> would grow to N bytes, past <room>". A block
// already larger may be edited where it does not grow.
struct TiffSizeLimit {
  uint64_t bytes = 0xFFFFFFFF;
  std::string_view block = "the TIFF file";
  std::string_view room = "the 4 GiB that TIFF's 32-bit offsets reach";
};

// A JPEG APP1 segment holds 65533 payload bytes, of which "Exif\0\0" takes
// 6.
inline constexpr TiffSizeLimit kJpegExifLimit{65527, "the Exif block",
                                              "the 64 KB a JPEG segment holds"};

struct TiffPatch {
  uint64_t offset = 0;  // in the original
  std::vector<uint8_t> bytes;
};

// The new block: the original's first kept_size bytes with the patches
// applied, zeros up to appended_at, then the appended bytes.
//
// kept_size is the original's size, except where the original ends in
// bytes nothing reaches any more (what a previous edit appended, once
// dead): the new bytes then go there instead of after them (see
// PlanTiffEdit).
struct TiffEditPlan {
  bool big_endian = false;
  uint64_t original_size = 0;
  uint64_t kept_size = 0;
  std::vector<TiffPatch> patches;  // in order of offset, within the kept bytes, apart
  uint64_t appended_at = 0;        // even, at or after kept_size
  std::vector<uint8_t> appended;
  uint64_t size = 0;  // of the new block
};

// Plans the changes to original (a classic TIFF structure: an APP1's
// payload after "Exif\0\0", or a TIFF file). Changes are applied together;
// two to the same tag of the same directory are refused.
//
// Reading: the header, the directories WalkTiff follows, the numbers of
// their pointer and strip, tile and thumbnail offset tags, the entries of
// the directories the edit changes, values no larger than 64 KiB that a
// change may leave as they are, and single padding bytes. Nothing else, so
// no image data.
//
// Refusals (false, with a plain-words error, *plan untouched): a source
// that is not a classic TIFF; a change to a directory that lies outside
// the block, is cut short by its end, is reached twice (a loop, or two
// pointers to one directory) or shares its bytes with other data; a
// change to a directory whose pointer would need patching where that
// pointer is not a single offset; a value whose size does not match its
// type and count; a result past the limit or past 4 GiB. Bad parts that no
// change needs are kept exactly as they are.
//
// Reuse: the one place the new bytes may overwrite the original is a tail
// that nothing in the new structure reaches. Bytes at offset R and after
// are reused only when every one of them belongs to a directory or an
// out-of-line value of the original that the new structure no longer
// reaches (or is a single zero byte at an odd offset right after one, the
// padding before an even offset), and no directory, value, strip, tile or
// thumbnail the new structure reaches lies at or after R; the maker note
// counts with its whole declared range. A byte that nothing known accounts
// for (data a maker note points at from inside, data after the last
// directory that no entry names, strips and thumbnails even once nothing
// points at them) ends the tail, so it is never reused. An edit's appended
// part is made only of directories and values, so editing the same block
// again reuses what the previous edit appended once it is dead, and
// repeated edits do not grow the block without bound. Which bytes an
// earlier edit wrote cannot be told from the bytes alone: a directory or
// value of the original that is its very last bytes and that this edit
// replaces (a TIFF file whose IFD0 follows its image data) is dead by the
// same rule, and is reused too.
bool PlanTiffEdit(const disk::ByteSource& original, std::span<const TiffChange> changes,
                  const TiffSizeLimit& limit, TiffEditPlan* plan, std::string* reason);

// A block made from nothing (the file has no Exif yet): the header, IFD0
// and every sub-directory the changes ask for, in the byte order asked for.
// Refusals as above.
bool PlanNewTiffBlock(bool big_endian, std::span<const TiffChange> changes,
                      const TiffSizeLimit& limit, TiffEditPlan* plan, std::string* reason);

// The new block's bytes, for an original held in memory. False, with an
// error, when original is not the block the plan was made for (by size).
bool ApplyTiffEdit(std::span<const uint8_t> original, const TiffEditPlan& plan,
                   std::vector<uint8_t>* block, std::string* reason);

// The new file for a TIFF file whose structure starts at offset 0: the
// kept bytes copied from the old file around the patches, the patches and
// the appended bytes placed from memory. Nothing of the old file is read.
disk::NewFileLayout TiffEditFileLayout(const TiffEditPlan& plan);
// The same, its bytes moved out of a plan that is done with.
disk::NewFileLayout TiffEditFileLayout(TiffEditPlan&& plan);

}  // namespace concord::formats

#endif  // CONCORD_HOST_TIFF_EDIT_H_
