// SPDX-License-Identifier: MIT
#include "host/store/exif_edits.h"

#include <map>
#include <utility>

#include "host/formats/tiff_tags.h"

namespace concord::store {
namespace {

// The pointers to sub-directories and the offsets of data: the editor
// places them, and their values describe the file as read.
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

using Entries = std::map<std::pair<TiffDirectoryId, uint16_t>, const ExifEntry*>;

// The first entry of each tag an edit may reach.
Entries EditableEntries(const ExifEntries& exif) {
  Entries entries;
  for (const ExifEntry& entry : exif) {
    if (PlacedByTheEditor(entry.directory, entry.tag)) continue;
    entries.emplace(std::make_pair(entry.directory, entry.tag), &entry);
  }
  return entries;
}

}  // namespace

bool ExifEdits(const ExifEntries& before, const ExifEntries& after,
               std::vector<formats::TiffChange>* changes, std::string* reason) {
  changes->clear();
  const Entries old_entries = EditableEntries(before);
  const Entries new_entries = EditableEntries(after);
  for (const auto& [where, entry] : old_entries) {
    if (new_entries.count(where) == 0)
      changes->push_back(formats::TiffChange::Remove(where.first, where.second));
  }
  for (const auto& [where, entry] : new_entries) {
    const auto old = old_entries.find(where);
    if (old != old_entries.end() && old->second->SameValue(*entry)) continue;
    if (entry->type == 0 || entry->count == 0) {
      *reason = "the Exif tag " + EntryKey(where.first, where.second) +
                " has a value no TIFF entry can hold";
      return false;
    }
    changes->push_back(formats::TiffChange::Set(where.first, where.second, entry->type,
                                                entry->count, entry->bytes));
  }
  return true;
}

bool EditedExifBlock(std::span<const uint8_t> original, const ExifEntries& before,
                     const ExifEntries& after, const formats::TiffSizeLimit& limit,
                     std::optional<std::vector<uint8_t>>* block, std::string* reason) {
  if (after.empty()) {
    block->reset();
    return true;
  }
  std::vector<formats::TiffChange> changes;
  const ExifEntries none;
  if (!ExifEdits(original.empty() ? none : before, after, &changes, reason)) {
    *reason += "; the file was left as it is";
    return false;
  }
  formats::TiffEditPlan plan;
  std::vector<uint8_t> bytes;
  std::string error;
  const bool planned =
      original.empty()
          ? formats::PlanNewTiffBlock(after.BigEndian(), changes, limit, &plan, &error)
          : formats::PlanTiffEdit(disk::MemoryByteSource(original), changes, limit, &plan, &error);
  if (!planned || !formats::ApplyTiffEdit(original, plan, &bytes, &error)) {
    *reason = "cannot place the Exif changes: " + error + "; the file was left as it is";
    return false;
  }
  *block = std::move(bytes);
  return true;
}

bool ExifEntriesHold(const ExifEntries& written, const ExifEntries& intended, std::string* reason) {
  for (const auto& [where, entry] : EditableEntries(intended)) {
    // A TIFF's XMP, IIM and resource tags are the other forms' and are
    // written and checked as those.
    namespace tag_of = formats::tiff_tag;
    if (where.first == TiffDirectoryId::kIfd0 &&
        (where.second == tag_of::kXmpPacket || where.second == tag_of::kIptcNaa ||
         where.second == tag_of::kImageResources))
      continue;
    const ExifEntry* found = written.Find(where.first, where.second);
    if (found == nullptr || !found->SameValue(*entry)) {
      *reason =
          "the Exif tag " + EntryKey(where.first, where.second) + " was not written as intended";
      return false;
    }
  }
  return true;
}

bool ExifBlockHolds(std::span<const uint8_t> block, const ExifEntries& intended,
                    std::string* reason) {
  ExifEntries written;
  std::string error;
  if (!ReadExifEntries(block, &written, &error)) {
    *reason = "the Exif block written cannot be read (" + error + ")";
    return false;
  }
  return ExifEntriesHold(written, intended, reason);
}

}  // namespace concord::store
