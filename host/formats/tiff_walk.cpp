// SPDX-License-Identifier: MIT
#include "host/formats/tiff_walk.h"

#include <algorithm>
#include <deque>
#include <set>

#include "host/formats/tiff_tags.h"

namespace concord::formats {
namespace {

// exiv2 reads four pages, nine sub-images of the first and one of the
// second.
constexpr int kPagesRead = 4;
constexpr size_t kSubImagesOfFirstPage = 9;
constexpr size_t kSubImagesOfSecondPage = 1;

// A directory found but not yet read. Its offset comes straight from the file and is checked only
// when the entry leaves the queue.
struct Pending {
  uint64_t offset;
  TiffRole role;
  int page;
};

}  // namespace

// Each byte is widened to uint32_t before the shift: a bare uint8_t would promote to signed int,
// where a top byte of 0x80 or more shifted by 24 does not fit.
uint32_t TiffU32(const uint8_t* b, bool big_endian) {
  return big_endian
             ? (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]
             : (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

uint16_t TiffU16(const uint8_t* b, bool big_endian) {
  return static_cast<uint16_t>(big_endian ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0]);
}

void PutTiffU32(uint8_t* b, uint32_t value, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    // Big-endian shifts run 24, 16, 8, 0 and little-endian ones 0, 8, 16, 24, so b[0] gets the
    // high byte in the first case and the low byte in the second.
    const int shift = big_endian ? 24 - 8 * i : 8 * i;
    b[i] = static_cast<uint8_t>(value >> shift);
  }
}

void PutTiffU16(uint8_t* b, uint16_t value, bool big_endian) {
  b[big_endian ? 0 : 1] = static_cast<uint8_t>(value >> 8);
  b[big_endian ? 1 : 0] = static_cast<uint8_t>(value & 0xFF);
}

uint64_t TiffTypeSize(uint16_t type) {
  switch (type) {
    case 3:  // SHORT
    case 8:  // SSHORT
      return 2;
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
      return 4;
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12:  // DOUBLE
    case 16:  // LONG8
    case 17:  // SLONG8
    case 18:  // IFD8
      return 8;
    default:  // BYTE, ASCII, SBYTE, UNDEFINED, and what exiv2 does not know
      return 1;
  }
}

// Where a tag is repeated, the first entry wins. The pointer leads into entries, so it must not be
// kept once that vector grows or is destroyed.
const TiffEntry* TiffDirectory::Find(uint16_t tag) const {
  for (const TiffEntry& entry : entries) {
    if (entry.tag == tag) return &entry;
  }
  return nullptr;
}

bool ReadTiffNumbers(const disk::ByteSource& source, const TiffWalk& walk, const TiffEntry& entry,
                     std::vector<uint32_t>* numbers, std::string* reason) {
  numbers->clear();
  const uint64_t size = TiffTypeSize(entry.type);
  // Beyond refusing odd types, this limits size to 1, 2 or 4, which the choice of reader in the
  // loop below relies on.
  if (entry.type != 1 && entry.type != 3 && entry.type != 4 && entry.type != 13) {
    *reason = "tag " + std::to_string(entry.tag) + " has type " + std::to_string(entry.type) +
              " where numbers were expected";
    return false;
  }
  // This also bounds the buffer: a value inside the file cannot be larger than the file, so a
  // corrupt count never leads to a huge allocation.
  if (!entry.value_in_file) {
    *reason = "the value of tag " + std::to_string(entry.tag) + " lies outside the file";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(entry.value_size));
  // Values held in the entry take the same path, since value_at then points at the entry's own
  // last four bytes.
  if (!source.ReadAt(entry.value_at, bytes, reason)) return false;
  numbers->reserve(entry.count);
  for (uint64_t at = 0; at + size <= bytes.size(); at += size) {
    const uint8_t* b = bytes.data() + at;
    numbers->push_back(size == 1   ? b[0]
                       : size == 2 ? TiffU16(b, walk.big_endian)
                                   : TiffU32(b, walk.big_endian));
  }
  return true;
}

bool WalkTiff(const disk::ByteSource& source, TiffWalk* walk, std::string* reason) {
  *walk = TiffWalk{};
  walk->file_size = source.Size();
  uint8_t header[8];
  if (source.Size() < sizeof header || !source.ReadAt(0, header, reason)) {
    *reason = "not a TIFF file: it is shorter than a TIFF header";
    return false;
  }
  if (header[0] == 'I' && header[1] == 'I') {
    walk->big_endian = false;
  } else if (header[0] == 'M' && header[1] == 'M') {
    walk->big_endian = true;
  } else {
    *reason = "not a TIFF file: no byte order mark";
    return false;
  }
  const bool be = walk->big_endian;
  if (TiffU16(header + 2, be) != 42) {
    *reason = "not a classic TIFF file (the header's number is not 42)";
    return false;
  }
  const uint64_t first = TiffU32(header + 4, be);
  // The offset is held in 64 bits, so adding 2 for the entry count cannot wrap, even for
  // 0xFFFFFFFF.
  if (first < sizeof header || first + 2 > walk->file_size) {
    *reason = "corrupt TIFF file: the first directory lies outside the file";
    return false;
  }

  // The queue makes the walk breadth-first: page 0 is stored first, then the directories it leads
  // to in the order they are queued below, its next page last.
  std::deque<Pending> pending{{first, TiffRole::kPage, 0}};
  // Offsets already read, whatever their role. If two pointers lead to one directory, it is kept
  // under the role and page that were queued first.
  std::set<uint64_t> seen;
  while (!pending.empty()) {
    const Pending at = pending.front();
    pending.pop_front();
    // A directory met twice (a loop of pointers) is read once.
    if (at.offset + 2 > walk->file_size || !seen.insert(at.offset).second) continue;
    TiffDirectory directory;
    directory.role = at.role;
    directory.page = at.page;
    directory.offset = at.offset;
    uint8_t count_bytes[2];
    if (!source.ReadAt(at.offset, count_bytes, reason)) return false;
    const uint16_t count = TiffU16(count_bytes, be);
    directory.declared_entries = count;
    // Entries cut short by the end of the file are left out, as exiv2
    // leaves them.
    const uint64_t room = (walk->file_size - at.offset - 2) / 12;
    // For a directory at 50 in a 100-byte file, room is 48 / 12 = 4. A stored count of 10 then
    // gives 4 whole entries, wanted is 54, and the size is cut to the 50 bytes present.
    const uint64_t whole = std::min<uint64_t>(count, room);
    const uint64_t wanted = 2 + 12 * whole + 4;
    directory.size = std::min<uint64_t>(wanted, walk->file_size - at.offset);
    std::vector<uint8_t> bytes(static_cast<size_t>(directory.size));
    if (!source.ReadAt(at.offset, bytes, reason)) return false;
    for (uint64_t i = 0; i < whole; ++i) {
      const uint8_t* e = bytes.data() + 2 + 12 * i;
      TiffEntry entry;
      entry.tag = TiffU16(e, be);
      entry.type = TiffU16(e + 2, be);
      entry.count = TiffU32(e + 4, be);
      entry.entry_at = at.offset + 2 + 12 * i;
      // Multiplied in 64 bits, as a 32-bit count times 8 can pass 32 bits. One RATIONAL takes 8
      // bytes and so lies elsewhere in the file; two SHORTs take 4 and stay in the entry.
      entry.value_size = uint64_t{entry.count} * TiffTypeSize(entry.type);
      entry.value_inline = entry.value_size <= 4;
      entry.value_at = entry.value_inline ? entry.entry_at + 8 : TiffU32(e + 8, be);
      // The first comparison guards the subtraction in the second, which would wrap for an offset
      // past the end.
      entry.value_in_file =
          entry.value_at <= walk->file_size && entry.value_size <= walk->file_size - entry.value_at;
      directory.entries.push_back(entry);
    }
    // The next field follows the last declared entry, so it can be read only if no entry was cut
    // off and its four bytes are present too: with 2 entries, 2 + 24 + 4 = 30 bytes.
    directory.has_next_field = whole == count && wanted <= walk->file_size - at.offset;
    if (directory.has_next_field) directory.next = TiffU32(bytes.data() + 2 + 12 * whole, be);

    // The directories this one leads to, as exiv2 follows them.
    auto follow = [&](uint16_t tag, TiffRole role, size_t most) {
      const TiffEntry* entry = directory.Find(tag);
      if (entry == nullptr) return true;
      std::vector<uint32_t> offsets;
      std::string ignored;
      // A pointer of the wrong type or with its value outside the file ends this branch only. The
      // message is dropped and the walk goes on with the other directories.
      if (!ReadTiffNumbers(source, *walk, *entry, &offsets, &ignored)) return true;
      for (size_t i = 0; i < std::min(offsets.size(), most); ++i) {
        pending.push_back({offsets[i], role, directory.page});
      }
      return true;
    };
    if (at.role == TiffRole::kPage) {
      // Exif and GPS pointers are followed from page 0 alone; on later pages they stay plain
      // entries.
      if (at.page == 0) {
        follow(tiff_tag::kExifIfd, TiffRole::kExif, 1);
        follow(tiff_tag::kGpsIfd, TiffRole::kGps, 1);
        follow(tiff_tag::kSubIfds, TiffRole::kSubImage, kSubImagesOfFirstPage);
      } else if (at.page == 1) {
        follow(tiff_tag::kSubIfds, TiffRole::kSubImage, kSubImagesOfSecondPage);
      }
      // A next offset of 0 ends the chain. Pages count from 0, so page 3 is the last one queued.
      if (directory.next != 0 && at.page + 1 < kPagesRead)
        pending.push_back({directory.next, TiffRole::kPage, at.page + 1});
    } else if (at.role == TiffRole::kExif) {
      follow(tiff_tag::kInteroperabilityIfd, TiffRole::kInterop, 1);
    }
    // The move comes last because follow reads directory's entries and page.
    walk->directories.push_back(std::move(directory));
  }
  return true;
}

}  // namespace concord::formats
