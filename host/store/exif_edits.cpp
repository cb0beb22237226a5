// SPDX-License-Identifier: MIT
#include "host/store/exif_edits.h"

#include <map>
#include <optional>
#include <utility>

#include "host/formats/tiff_tags.h"
#include "host/formats/tiff_walk.h"

namespace concord::store {
namespace {

using formats::TiffDirectoryId;

// exiv2's numbers of the directories an edit reaches, taken from its keys
// (the numbers themselves are not part of its interface).
int IfdIdOf(const char* group) { return Exiv2::ExifKey(0x0001, group).ifdId(); }

std::optional<TiffDirectoryId> DirectoryOf(const Exiv2::Exifdatum& datum) {
  static const int kIfd0 = IfdIdOf("Image");
  static const int kExif = IfdIdOf("Photo");
  static const int kGps = IfdIdOf("GPSInfo");
  static const int kInterop = IfdIdOf("Iop");
  static const int kIfd1 = IfdIdOf("Thumbnail");
  const int ifd = datum.ifdId();
  if (ifd == kIfd0) return TiffDirectoryId::kIfd0;
  if (ifd == kExif) return TiffDirectoryId::kExif;
  if (ifd == kGps) return TiffDirectoryId::kGps;
  if (ifd == kInterop) return TiffDirectoryId::kInterop;
  if (ifd == kIfd1) return TiffDirectoryId::kIfd1;
  return std::nullopt;
}

// The pointers to sub-directories and the offsets of data: the editor
// places them, and exiv2's values of them describe the file as read.
bool PlacedByTheEditor(TiffDirectoryId directory, uint16_t tag) {
  namespace tag_of = formats::tiff_tag;
  switch (tag) {
    case tag_of::kExifIfd:
    case tag_of::kGpsIfd:
      return directory == TiffDirectoryId::kIfd0;
    case tag_of::kInteroperabilityIfd:
      return directory == TiffDirectoryId::kExif;
    case tag_of::kStripOffsets:
    case tag_of::kTileOffsets:
    case tag_of::kJpegInterchangeFormat:
    case tag_of::kSubIfds:
      return true;
    default:
      return false;
  }
}

struct Entry {
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const Entry&) const = default;
};

// The TIFF type a value is stored with; 0 for one no entry can hold.
uint16_t TiffTypeOf(const Exiv2::Exifdatum& datum) {
  const int type = datum.typeId();
  if (type >= Exiv2::unsignedByte && type <= Exiv2::tiffDouble) return static_cast<uint16_t>(type);
  if (type == Exiv2::tiffIfd) return Exiv2::unsignedLong;
  return 0;
}

Entry EntryOf(const Exiv2::Exifdatum& datum, Exiv2::ByteOrder order) {
  Entry entry;
  entry.type = TiffTypeOf(datum);
  entry.count = static_cast<uint32_t>(datum.count());
  entry.bytes.resize(datum.size());
  if (!entry.bytes.empty()) datum.copy(entry.bytes.data(), order);
  return entry;
}

using Entries = std::map<std::pair<TiffDirectoryId, uint16_t>, const Exiv2::Exifdatum*>;

// The first datum of each entry an edit may reach.
Entries EditableEntries(const Exiv2::ExifData& exif) {
  Entries entries;
  for (const Exiv2::Exifdatum& datum : exif) {
    const std::optional<TiffDirectoryId> directory = DirectoryOf(datum);
    if (!directory || PlacedByTheEditor(*directory, datum.tag())) continue;
    entries.emplace(std::make_pair(*directory, datum.tag()), &datum);
  }
  return entries;
}

// The walked directory an edit's directory is, or null.
const formats::TiffDirectory* WalkedDirectory(const formats::TiffWalk& walk,
                                              TiffDirectoryId directory) {
  for (const formats::TiffDirectory& each : walk.directories) {
    bool same = false;
    switch (directory) {
      case TiffDirectoryId::kIfd0:
        same = each.role == formats::TiffRole::kPage && each.page == 0;
        break;
      case TiffDirectoryId::kIfd1:
        same = each.role == formats::TiffRole::kPage && each.page == 1;
        break;
      case TiffDirectoryId::kExif:
        same = each.role == formats::TiffRole::kExif;
        break;
      case TiffDirectoryId::kGps:
        same = each.role == formats::TiffRole::kGps;
        break;
      case TiffDirectoryId::kInterop:
        same = each.role == formats::TiffRole::kInterop;
        break;
    }
    if (same) return &each;
  }
  return nullptr;
}

}  // namespace

bool ExifBlockHolds(std::span<const uint8_t> block, const Exiv2::ExifData& intended,
                    std::string* reason) {
  const disk::MemoryByteSource source(block);
  formats::TiffWalk walk;
  std::string error;
  if (!formats::WalkTiff(source, &walk, &error)) {
    *reason = "the Exif block written cannot be read (" + error + ")";
    return false;
  }
  const Exiv2::ByteOrder order = walk.big_endian ? Exiv2::bigEndian : Exiv2::littleEndian;
  for (const auto& [where, datum] : EditableEntries(intended)) {
    const formats::TiffDirectory* directory = WalkedDirectory(walk, where.first);
    const formats::TiffEntry* entry = directory ? directory->Find(where.second) : nullptr;
    const Entry wanted = EntryOf(*datum, order);
    bool same = entry != nullptr && entry->value_in_file && entry->type == wanted.type &&
                entry->count == wanted.count && entry->value_size == wanted.bytes.size();
    if (same && !wanted.bytes.empty()) {
      same = std::equal(wanted.bytes.begin(), wanted.bytes.end(),
                        block.begin() + static_cast<std::ptrdiff_t>(entry->value_at));
    }
    if (!same) {
      *reason = "the Exif tag " + datum->key() + " was not written as intended";
      return false;
    }
  }
  return true;
}

bool ExifEntryChange(TiffDirectoryId directory, const Exiv2::Exifdatum& datum,
                     Exiv2::ByteOrder order, formats::TiffChange* change, std::string* reason) {
  Entry entry = EntryOf(datum, order);
  if (entry.type == 0 || entry.count == 0) {
    *reason = "the Exif tag " + datum.key() + " has a value no TIFF entry can hold";
    return false;
  }
  *change = formats::TiffChange::Set(directory, datum.tag(), entry.type, entry.count,
                                     std::move(entry.bytes));
  return true;
}

bool ExifEdits(const Exiv2::ExifData& before, const Exiv2::ExifData& after, Exiv2::ByteOrder order,
               std::vector<formats::TiffChange>* changes, std::string* reason) {
  changes->clear();
  const Entries old_entries = EditableEntries(before);
  const Entries new_entries = EditableEntries(after);
  for (const auto& [where, datum] : old_entries) {
    if (new_entries.count(where) == 0)
      changes->push_back(formats::TiffChange::Remove(where.first, where.second));
  }
  for (const auto& [where, datum] : new_entries) {
    const auto old = old_entries.find(where);
    if (old != old_entries.end() && EntryOf(*old->second, order) == EntryOf(*datum, order))
      continue;
    formats::TiffChange change;
    if (!ExifEntryChange(where.first, *datum, order, &change, reason)) return false;
    changes->push_back(std::move(change));
  }
  return true;
}

bool EditedExifBlock(std::span<const uint8_t> original, const Exiv2::ExifData& before,
                     const Exiv2::ExifData& after, const formats::TiffSizeLimit& limit,
                     std::optional<std::vector<uint8_t>>* block, std::string* reason) {
  if (after.empty()) {
    block->reset();
    return true;
  }
  const bool big_endian = !original.empty() && original[0] == 'M';
  const Exiv2::ByteOrder order = big_endian ? Exiv2::bigEndian : Exiv2::littleEndian;
  std::vector<formats::TiffChange> changes;
  const Exiv2::ExifData none;
  if (!ExifEdits(original.empty() ? none : before, after, order, &changes, reason)) {
    *reason += "; the file was left as it is";
    return false;
  }
  formats::TiffEditPlan plan;
  std::vector<uint8_t> bytes;
  std::string error;
  const bool planned =
      original.empty()
          ? formats::PlanNewTiffBlock(big_endian, changes, limit, &plan, &error)
          : formats::PlanTiffEdit(disk::MemoryByteSource(original), changes, limit, &plan, &error);
  if (!planned || !formats::ApplyTiffEdit(original, plan, &bytes, &error)) {
    *reason = "cannot place the Exif changes: " + error + "; the file was left as it is";
    return false;
  }
  *block = std::move(bytes);
  return true;
}

}  // namespace concord::store
