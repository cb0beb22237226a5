// SPDX-License-Identifier: MIT
// A file's Exif as the store holds it: the entries of the five directories
// a change may reach (the first image directory, the Exif, GPS and
// interoperability directories, the thumbnail's), each with its TIFF type,
// count and value bytes in the block's own byte order, read by the
// project's own TIFF walk. Nothing else of the block is parsed: a maker
// note is one entry of the Exif directory, its inner directories are never
// looked into, and the block's bytes stay the file's, to be edited in place
// (exif_edits).
#ifndef CONCORD_HOST_EXIF_ENTRIES_H_
#define CONCORD_HOST_EXIF_ENTRIES_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <span>
#include <string>
#include <vector>

#include "host/formats/tiff_edit.h"

namespace concord::store {

using formats::TiffDirectoryId;

struct ExifEntry {
  TiffDirectoryId directory = TiffDirectoryId::kIfd0;
  uint16_t tag = 0;
  uint16_t type = 0;  // the TIFF type as stored
  uint32_t count = 0;
  std::vector<uint8_t> bytes;  // count items, in the block's byte order

  bool SameValue(const ExifEntry& other) const {
    return type == other.type && count == other.count && bytes == other.bytes;
  }
  // The value as the exiv2 type of the same number reads it.
  std::unique_ptr<Exiv2::Value> Value(bool big_endian) const;
  // The first count numbers of a BYTE, SHORT, LONG or signed kin; empty
  // for another type.
  std::vector<int64_t> Integers(bool big_endian) const;
  // ASCII up to its first NUL; empty for another type.
  std::string Text() const;
};

class ExifEntries {
 public:
  // The byte order of the values: the block's, or little-endian for a
  // block yet to be made.
  bool BigEndian() const { return big_endian_; }
  void SetBigEndian(bool big_endian) { big_endian_ = big_endian; }

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  void clear() { entries_.clear(); }
  bool operator==(const ExifEntries&) const = default;

  // The first entry of the tag in the directory, as every reader takes it.
  const ExifEntry* Find(TiffDirectoryId directory, uint16_t tag) const;
  // Sets the first entry of the tag, or adds one; whether anything changed.
  bool Set(ExifEntry entry);
  // Removes every entry of the tag; whether there was one.
  bool Erase(TiffDirectoryId directory, uint16_t tag);
  // Removes the directory's entries; whether there was one.
  bool EraseDirectory(TiffDirectoryId directory);
  bool HasDirectory(TiffDirectoryId directory) const;
  void Add(ExifEntry entry) { entries_.push_back(std::move(entry)); }

  // Sets the tag to value in the entries' byte order; false, with nothing
  // changed, when no TIFF entry can hold it. *changed tells whether the
  // entries changed.
  bool SetValue(TiffDirectoryId directory, uint16_t tag, const Exiv2::Value& value,
                bool* changed = nullptr);
  // The value of the tag's first entry; null without one.
  std::unique_ptr<Exiv2::Value> ValueOf(TiffDirectoryId directory, uint16_t tag) const;

 private:
  std::vector<ExifEntry> entries_;
  bool big_endian_ = false;
};

// The entries of an Exif block ("II" or "MM" and on). False, with a
// plain-words reason, when it holds no TIFF header; an entry whose value
// lies outside the block is left out, as readers leave it.
bool ReadExifEntries(std::span<const uint8_t> block, ExifEntries* entries, std::string* reason);

// The entries of exiv2's reading of a file the store only reads (a camera
// raw or HEIF original): those of the five directories, in its byte order.
ExifEntries EntriesOfExivData(const Exiv2::ExifData& exif, Exiv2::ByteOrder order);

// An entry holding value, in the given byte order; false when no TIFF
// entry can hold the value's type or it is empty.
bool EntryOfValue(TiffDirectoryId directory, uint16_t tag, const Exiv2::Value& value,
                  bool big_endian, ExifEntry* entry);

// The type exiv2 registers for a tag of a directory, for a tag not yet in
// the file.
Exiv2::TypeId RegisteredType(TiffDirectoryId directory, uint16_t tag);

// exiv2's key of an entry ("Exif.Image.Artist"), for messages.
std::string EntryKey(TiffDirectoryId directory, uint16_t tag);

}  // namespace concord::store

#endif  // CONCORD_HOST_EXIF_ENTRIES_H_
