// SPDX-License-Identifier: MIT
#include "host/store/exif_entries.h"

#include <algorithm>
#include <optional>

#include "host/disk/byte_source.h"
#include "host/formats/tiff_walk.h"

namespace concord::store {
namespace {

// Brings Exif from a TIFF block, from exiv2's reading of a file or from a single exiv2 value into
// one form, entries of type, count and raw bytes, and turns entries back into exiv2 values,
// numbers or text. Bytes from a block are copied as they stand, while exiv2 values are written out
// in a chosen byte order. One flag on the container gives the order of all its entries; setting it
// converts nothing, so it must match the bytes. Reading keeps duplicates of a tag, and lookups
// take the first. Directories and groups without a mapping here are dropped.
const char* GroupOf(TiffDirectoryId directory) {
  switch (directory) {
    case TiffDirectoryId::kIfd0:
      return "Image";
    case TiffDirectoryId::kExif:
      return "Photo";
    case TiffDirectoryId::kGps:
      return "GPSInfo";
    case TiffDirectoryId::kInterop:
      return "Iop";
    case TiffDirectoryId::kIfd1:
      return "Thumbnail";
  }
  return "Image";
}

// Page 0 is the first image directory and page 1 the thumbnail's. Later pages and other roles give
// nullopt, and ReadExifEntries then skips the whole directory.
std::optional<TiffDirectoryId> DirectoryOfWalked(const formats::TiffDirectory& walked) {
  switch (walked.role) {
    case formats::TiffRole::kPage:
      if (walked.page == 0) return TiffDirectoryId::kIfd0;
      if (walked.page == 1) return TiffDirectoryId::kIfd1;
      return std::nullopt;
    case formats::TiffRole::kExif:
      return TiffDirectoryId::kExif;
    case formats::TiffRole::kGps:
      return TiffDirectoryId::kGps;
    case formats::TiffRole::kInterop:
      return TiffDirectoryId::kInterop;
    default:
      return std::nullopt;
  }
}

// The inverse of GroupOf: the names in the two must stay in step. Other groups, such as
// "SubImage1", give nullopt.
std::optional<TiffDirectoryId> DirectoryOfGroup(const std::string& group) {
  if (group == "Image") return TiffDirectoryId::kIfd0;
  if (group == "Photo") return TiffDirectoryId::kExif;
  if (group == "GPSInfo") return TiffDirectoryId::kGps;
  if (group == "Iop") return TiffDirectoryId::kInterop;
  if (group == "Thumbnail") return TiffDirectoryId::kIfd1;
  return std::nullopt;
}

// The TIFF type a value of an exiv2 type is stored with; 0 for none.
uint16_t TiffTypeOf(Exiv2::TypeId type) {
  // exiv2 numbers these types as TIFF does, an unsigned short being 3 in both, so the number can
  // be taken over.
  if (type >= Exiv2::unsignedByte && type <= Exiv2::tiffDouble) return static_cast<uint16_t>(type);
  // An offset is stored as a plain LONG; both take four bytes.
  if (type == Exiv2::tiffIfd) return Exiv2::unsignedLong;
  if (type == Exiv2::string || type == Exiv2::date || type == Exiv2::time)
    return Exiv2::asciiString;
  if (type == Exiv2::comment || type == Exiv2::directory) return Exiv2::undefined;
  return 0;
}

}  // namespace

std::unique_ptr<Exiv2::Value> ExifEntry::Value(bool big_endian) const {
  // A type number outside this range is read as UNDEFINED, so its bytes still come through.
  const bool known = type >= Exiv2::unsignedByte && type <= Exiv2::tiffIfd;
  auto created = Exiv2::Value::create(known ? static_cast<Exiv2::TypeId>(type) : Exiv2::undefined);
  // The smart pointer exiv2 returns differs between its releases; release() hands over ownership
  // from either kind.
  std::unique_ptr<Exiv2::Value> value(created.release());
  // data() of an empty vector may be null. This byte supplies a valid address, and with a length
  // of 0 it is not read.
  static const Exiv2::byte kNone = 0;
  value->read(bytes.empty() ? &kNone : bytes.data(), static_cast<long>(bytes.size()),
              big_endian ? Exiv2::bigEndian : Exiv2::littleEndian);
  return value;
}

std::vector<int64_t> ExifEntry::Integers(bool big_endian) const {
  std::vector<int64_t> numbers;
  const auto read = [&](size_t at, size_t size) {
    uint64_t word = 0;
    for (size_t i = 0; i < size; ++i) {
      // Takes the most significant byte first in either order: the little-endian bytes 01 02 are
      // read as 02, then 01, giving 0x0201, or 513.
      const uint8_t byte = bytes[at + (big_endian ? i : size - 1 - i)];
      word = (word << 8) | byte;
    }
    return word;
  };
  size_t size = 0;
  bool is_signed = false;
  switch (type) {
    case Exiv2::unsignedByte:
      size = 1;
      break;
    case Exiv2::signedByte:
      size = 1;
      is_signed = true;
      break;
    case Exiv2::unsignedShort:
      size = 2;
      break;
    case Exiv2::signedShort:
      size = 2;
      is_signed = true;
      break;
    case Exiv2::unsignedLong:
    case Exiv2::tiffIfd:
      size = 4;
      break;
    case Exiv2::signedLong:
      size = 4;
      is_signed = true;
      break;
    default:
      return numbers;
  }
  // Stops at the last whole item or at count, whichever comes first: five bytes of SHORT with a
  // count of 3 give two numbers, and the odd byte is ignored.
  for (size_t at = 0; at + size <= bytes.size() && numbers.size() < count; at += size) {
    const uint64_t word = read(at, size);
    if (is_signed) {
      // Extends the sign from the item's own width. For a signed byte 0xFF, flipping the sign bit
      // gives 0x7F, and 127 - 128 is -1; 0x05 becomes 0x85, and 133 - 128 is 5 again.
      const uint64_t sign = uint64_t{1} << (size * 8 - 1);
      numbers.push_back(static_cast<int64_t>(word ^ sign) - static_cast<int64_t>(sign));
    } else {
      numbers.push_back(static_cast<int64_t>(word));
    }
  }
  return numbers;
}

std::string ExifEntry::Text() const {
  if (type != Exiv2::asciiString) return {};
  // Without a NUL the whole value is the text; with several strings in one value only the first is
  // returned.
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

const ExifEntry* ExifEntries::Find(TiffDirectoryId directory, uint16_t tag) const {
  for (const ExifEntry& entry : entries_) {
    if (entry.tag == tag && entry.directory == directory) return &entry;
  }
  return nullptr;
}

// Replaces the first entry where it stands and leaves later duplicates alone; Find does not reach
// those. A new tag goes to the end. The order matters to operator==, which compares the entries in
// sequence.
bool ExifEntries::Set(ExifEntry entry) {
  for (ExifEntry& held : entries_) {
    if (held.tag != entry.tag || held.directory != entry.directory) continue;
    if (held.SameValue(entry)) return false;
    held = std::move(entry);
    return true;
  }
  entries_.push_back(std::move(entry));
  return true;
}

bool ExifEntries::Erase(TiffDirectoryId directory, uint16_t tag) {
  // Duplicates must go too: removing only the first would let Find bring up the next one.
  return std::erase_if(entries_, [&](const ExifEntry& entry) {
           return entry.tag == tag && entry.directory == directory;
         }) != 0;
}

bool ExifEntries::EraseDirectory(TiffDirectoryId directory) {
  return std::erase_if(entries_,
                       [&](const ExifEntry& entry) { return entry.directory == directory; }) != 0;
}

bool ExifEntries::HasDirectory(TiffDirectoryId directory) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const ExifEntry& entry) { return entry.directory == directory; });
}

bool ExifEntries::SetValue(TiffDirectoryId directory, uint16_t tag, const Exiv2::Value& value,
                           bool* changed) {
  ExifEntry entry;
  // The value is built in a separate entry, so a refusal leaves the set untouched; *changed is not
  // written then either.
  if (!EntryOfValue(directory, tag, value, big_endian_, &entry)) return false;
  const bool set = Set(std::move(entry));
  if (changed != nullptr) *changed = set;
  return true;
}

// Builds a new value at each call. Altering it does not alter the entry until it is handed back
// through SetValue.
std::unique_ptr<Exiv2::Value> ExifEntries::ValueOf(TiffDirectoryId directory, uint16_t tag) const {
  const ExifEntry* entry = Find(directory, tag);
  return entry ? entry->Value(big_endian_) : nullptr;
}

bool ReadExifEntries(std::span<const uint8_t> block, ExifEntries* entries, std::string* reason) {
  // Clears the entries but not the byte order: after a failed walk the set is empty and keeps its
  // earlier flag.
  entries->clear();
  formats::TiffWalk walk;
  if (!formats::WalkTiff(disk::MemoryByteSource(block), &walk, reason)) return false;
  entries->SetBigEndian(walk.big_endian);
  for (const formats::TiffDirectory& walked : walk.directories) {
    const std::optional<TiffDirectoryId> directory = DirectoryOfWalked(walked);
    if (!directory) continue;
    for (const formats::TiffEntry& found : walked.entries) {
      if (!found.value_in_file) continue;
      ExifEntry entry;
      entry.directory = *directory;
      entry.tag = found.tag;
      entry.type = found.type;
      entry.count = found.count;
      // value_at counts from the start of the block. The value_in_file test has to come first,
      // because it keeps this range inside the block.
      const auto from = block.begin() + static_cast<std::ptrdiff_t>(found.value_at);
      entry.bytes.assign(from, from + static_cast<std::ptrdiff_t>(found.value_size));
      // Add, not Set: a later duplicate must not overwrite the first entry, which is the one
      // lookups return.
      entries->Add(std::move(entry));
    }
  }
  return true;
}

ExifEntries EntriesOfExivData(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
  ExifEntries entries;
  // exiv2 names no order for some containers (HEIF): the values are then
  // copied out little-endian, and said to be.
  if (order != Exiv2::bigEndian) order = Exiv2::littleEndian;
  entries.SetBigEndian(order == Exiv2::bigEndian);
  for (const Exiv2::Exifdatum& datum : exif) {
    const std::optional<TiffDirectoryId> directory = DirectoryOfGroup(datum.groupName());
    const uint16_t type = TiffTypeOf(datum.typeId());
    if (!directory || type == 0) continue;
    ExifEntry entry;
    entry.directory = *directory;
    entry.tag = datum.tag();
    entry.type = type;
    // count is in items and size() in bytes: two SHORTs have a count of 2 and a size of 4.
    entry.count = static_cast<uint32_t>(datum.count());
    entry.bytes.resize(datum.size());
    if (!entry.bytes.empty()) datum.copy(entry.bytes.data(), order);
    entries.Add(std::move(entry));
  }
  return entries;
}

// Fills entry as it goes, so after false it is partly set and must not be used.
bool EntryOfValue(TiffDirectoryId directory, uint16_t tag, const Exiv2::Value& value,
                  bool big_endian, ExifEntry* entry) {
  entry->directory = directory;
  entry->tag = tag;
  entry->type = TiffTypeOf(value.typeId());
  entry->count = static_cast<uint32_t>(value.count());
  // Has to come before the refusal of a zero count below, which would otherwise reject an empty
  // text.
  if (entry->type == Exiv2::asciiString && entry->count == 0) {
    // An empty text is its terminating NUL alone, as TIFF stores it.
    entry->count = 1;
    entry->bytes.assign(1, 0);
    return true;
  }
  if (entry->type == 0 || entry->count == 0) return false;
  entry->bytes.resize(static_cast<size_t>(value.size()));
  if (!entry->bytes.empty())
    value.copy(entry->bytes.data(), big_endian ? Exiv2::bigEndian : Exiv2::littleEndian);
  return true;
}

// The number alone does not name a tag: 0x0001 is the latitude reference in the GPS directory but
// the interoperability index in that directory. The group from GroupOf settles which is meant.
Exiv2::TypeId RegisteredType(TiffDirectoryId directory, uint16_t tag) {
  return Exiv2::ExifKey(tag, GroupOf(directory)).defaultTypeId();
}

// For a tag exiv2 does not know, the name part of the key is the number in hexadecimal.
std::string EntryKey(TiffDirectoryId directory, uint16_t tag) {
  return Exiv2::ExifKey(tag, GroupOf(directory)).key();
}

}  // namespace concord::store
