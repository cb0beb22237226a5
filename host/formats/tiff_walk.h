// SPDX-License-Identifier: MIT
// The directory structure of a classic TIFF, read by range: the header, the
// chain of page directories, the sub-directories they point to, and where
// each entry's value lies. It follows exactly the directories exiv2 0.27
// reads (pages 1 to 4, up to nine sub-images of the first page and one of
// the second, the Exif, GPS and interoperability directories), so that what
// is kept from the disk, and what is left there, matches what exiv2 will
// make of it. Nothing is read but the header, the directories and, on
// request, an entry's value.
#ifndef CONCORD_HOST_TIFF_WALK_H_
#define CONCORD_HOST_TIFF_WALK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"

namespace concord::formats {

enum class TiffRole {
  kPage,      // the header's chain: page 0 is the first image directory
  kSubImage,  // a directory of the SubIFDs tag of a page
  kExif,
  kGps,
  kInterop,
};

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint64_t entry_at = 0;    // the 12-byte entry
  uint64_t value_size = 0;  // count times the type's size
  uint64_t value_at = 0;    // entry_at + 8 for a value held in the entry
  bool value_inline = false;
  bool value_in_file = false;  // the whole value lies within the file
};

struct TiffDirectory {
  TiffRole role = TiffRole::kPage;
  int page = 0;  // the page itself, or the page a sub-image belongs to
  uint64_t offset = 0;
  uint64_t size = 0;              // what of the count, entries and next field is in the file
  uint16_t declared_entries = 0;  // the count as stored; entries holds those in the file
  std::vector<TiffEntry> entries;
  bool has_next_field = false;
  uint32_t next = 0;

  const TiffEntry* Find(uint16_t tag) const;
};

struct TiffWalk {
  bool big_endian = false;
  uint64_t file_size = 0;
  std::vector<TiffDirectory> directories;  // the first is page 0
};

// False, with a plain-words error, for a source that does not start with a
// classic TIFF header or whose first directory lies outside it. A
// sub-directory outside the file, or a directory cut short by the end of
// the file, is read as far as it goes, as exiv2 reads it.
bool WalkTiff(const disk::ByteSource& source, TiffWalk* walk, std::string* reason);

// The numbers of a BYTE, SHORT, LONG or IFD entry, in the file's byte
// order. False, with an error, for another type or a value not in the file.
bool ReadTiffNumbers(const disk::ByteSource& source, const TiffWalk& walk, const TiffEntry& entry,
                     std::vector<uint32_t>* numbers, std::string* reason);

// The byte size of one item of a TIFF type; exiv2 counts an unknown type as
// one byte.
uint64_t TiffTypeSize(uint16_t type);

// Multi-byte numbers in a TIFF's byte order.
uint32_t TiffU32(const uint8_t* bytes, bool big_endian);
uint16_t TiffU16(const uint8_t* bytes, bool big_endian);
void PutTiffU32(uint8_t* bytes, uint32_t value, bool big_endian);
void PutTiffU16(uint8_t* bytes, uint16_t value, bool big_endian);

}  // namespace concord::formats

#endif  // CONCORD_HOST_TIFF_WALK_H_
