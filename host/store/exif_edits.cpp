// SPDX-License-Identifier: MIT
#include "host/store/exif_edits.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/formats/tiff_tags.h"

namespace concord::store {
namespace {

// The pointers to sub-directories and the offsets of data: the editor
// places them, and their values describe the file as read.
bool PlacedByTheEditor(TiffDirectoryId directory, uint16_t tag) {
  namespace tag_of = formats::tiff_tag;
  // The pointer tags are matched only in the directory where they act as pointers: kGpsIfd inside
  // the Exif directory, say, is ordinary data and stays editable. The offset tags further down are
  // held back in whatever directory they stand.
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

using Where = std::pair<TiffDirectoryId, uint16_t>;
Where WhereOf(const ExifEntry& entry) { return {entry.directory, entry.tag}; }

// The first entry of each tag an edit may reach, in directory and tag
// order.
std::vector<const ExifEntry*> EditableEntries(const ExifEntries& exif) {
  // The pointers aim into exif's own storage, so the list is good only while exif lives and is not
  // changed.
  std::vector<const ExifEntry*> entries;
  entries.reserve(exif.size());
  for (const ExifEntry& entry : exif) {
    if (!PlacedByTheEditor(entry.directory, entry.tag)) entries.push_back(&entry);
  }
  // Stable: of two entries of one tag, the first stays first and is kept.
  std::stable_sort(entries.begin(), entries.end(), [](const ExifEntry* a, const ExifEntry* b) {
    return WhereOf(*a) < WhereOf(*b);
  });
  // std::unique drops only neighbours that are equal, so it needs the sort above. With one entry
  // left per directory and tag, the walk in ExifEdits can pair each old entry with at most one new
  // one.
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const ExifEntry* a, const ExifEntry* b) {
                              return WhereOf(*a) == WhereOf(*b);
                            }),
                entries.end());
  return entries;
}

}  // namespace

// Merges the two sorted lists. If the first directory held 0x010E and 0x0132 and is to hold a
// different 0x010E and a new 0x013B, the result is Set 0x010E, Remove 0x0132, Set 0x013B. On
// failure changes may already hold the edits found before the bad entry, so it is of use only
// after true.
bool ExifEdits(const ExifEntries& before, const ExifEntries& after,
               std::vector<formats::TiffChange>* changes, std::string* reason) {
  changes->clear();
  const std::vector<const ExifEntry*> old_entries = EditableEntries(before);
  const std::vector<const ExifEntry*> new_entries = EditableEntries(after);
  // Both in the same order: walked side by side.
  size_t o = 0;
  size_t n = 0;
  while (o < old_entries.size() || n < new_entries.size()) {
    const ExifEntry* was = o < old_entries.size() ? old_entries[o] : nullptr;
    const ExifEntry* is = n < new_entries.size() ? new_entries[n] : nullptr;
    // When is is null the loop condition guarantees that was is not. An old entry that sorts
    // before the next new one can have no partner further on, so it is gone from after.
    if (is == nullptr || (was != nullptr && WhereOf(*was) < WhereOf(*is))) {
      changes->push_back(formats::TiffChange::Remove(was->directory, was->tag));
      ++o;
      continue;
    }
    // From here is is not null, and was is its partner, sorts later or has run out. Only a partner
    // is consumed; a later old entry waits for its turn.
    const bool same_tag = was != nullptr && WhereOf(*was) == WhereOf(*is);
    if (same_tag) ++o;
    ++n;
    // Comes before the check of type and count, so that an odd entry the file already had does not
    // stop a save that leaves it alone.
    if (same_tag && was->SameValue(*is)) continue;
    if (is->type == 0 || is->count == 0) {
      *reason = "the Exif tag " + EntryKey(is->directory, is->tag) +
                " has a value no TIFF entry can hold";
      return false;
    }
    changes->push_back(
        formats::TiffChange::Set(is->directory, is->tag, is->type, is->count, is->bytes));
  }
  return true;
}

bool EditedExifBlock(std::span<const uint8_t> original, const ExifEntries& before,
                     const ExifEntries& after, const formats::TiffSizeLimit& limit,
                     std::optional<std::vector<uint8_t>>* block, std::string* reason) {
  // Looks at all of after, not just its editable entries: a set that holds nothing but pointers
  // does not count as empty here.
  if (after.empty()) {
    block->reset();
    return true;
  }
  std::vector<formats::TiffChange> changes;
  const ExifEntries none;
  // Without an original block there is nothing to remove from, so the comparison starts from an
  // empty set and each editable entry of after becomes a Set.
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
  // The edit is applied only if planning succeeded, so error is the message of the step that
  // failed. *block is assigned after both, and a failure leaves the caller's value as it was.
  if (!planned || !formats::ApplyTiffEdit(original, plan, &bytes, &error)) {
    *reason = "cannot place the Exif changes: " + error + "; the file was left as it is";
    return false;
  }
  *block = std::move(bytes);
  return true;
}

// Compares raw value bytes, so both sets must be in the same byte order: a SHORT of 1 is 00 01 in
// one and 01 00 in the other. Entries that written holds beyond the intended ones are not noticed.
bool ExifEntriesHold(const ExifEntries& written, const ExifEntries& intended, std::string* reason) {
  for (const ExifEntry* entry : EditableEntries(intended)) {
    // A TIFF's XMP, IIM and resource tags are the other forms' and are
    // written and checked as those.
    namespace tag_of = formats::tiff_tag;
    if (entry->directory == TiffDirectoryId::kIfd0 &&
        (entry->tag == tag_of::kXmpPacket || entry->tag == tag_of::kIptcNaa ||
         entry->tag == tag_of::kImageResources))
      continue;
    // Find takes the first entry of a tag, the same one EditableEntries keeps, so duplicates are
    // compared first with first.
    const ExifEntry* found = written.Find(entry->directory, entry->tag);
    if (found == nullptr || !found->SameValue(*entry)) {
      *reason =
          "the Exif tag " + EntryKey(entry->directory, entry->tag) + " was not written as intended";
      return false;
    }
  }
  return true;
}

// An entry whose value lies outside the block is left out by ReadExifEntries and so is reported
// here as not written.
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
