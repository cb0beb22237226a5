// SPDX-License-Identifier: MIT
// The edit is planned on a small model of the five directories an edit can
// change: for each, the entries it will hold (the original's 12 bytes, or a
// new entry whose value or pointer is filled in at layout) and whether it
// stays where it was (patched) or moves (written anew after the original).
// The layout is a function of where the appended part starts, so it is made
// once after the original's end, the result walked to find what it still
// reaches, and made again over a dead tail when there is one.
#include "host/formats/tiff_edit.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "host/disk/new_file_source.h"
#include "host/formats/tiff_tags.h"
#include "host/formats/tiff_walk.h"

namespace concord::formats {
namespace {

constexpr int kIds = 5;
constexpr int kIfd0 = static_cast<int>(TiffDirectoryId::kIfd0);
constexpr int kExif = static_cast<int>(TiffDirectoryId::kExif);
constexpr int kGps = static_cast<int>(TiffDirectoryId::kGps);
constexpr int kInterop = static_cast<int>(TiffDirectoryId::kInterop);
constexpr int kIfd1 = static_cast<int>(TiffDirectoryId::kIfd1);
constexpr uint64_t kEntrySize = 12;
constexpr uint64_t kHeaderSize = 8;
constexpr uint64_t kLastOffset = 0xFFFFFFFF;
// A change that sets a value an entry already holds leaves the entry alone;
// values up to this size are read to tell.
constexpr uint64_t kComparedValue = 64 * 1024;
constexpr uint16_t kLongType = 4;
constexpr uint16_t kIfdType = 13;
constexpr uint16_t kLastClassicType = 12;

// How each sub-directory is reached: its parent and the parent's pointer
// tag. IFD1 is IFD0's next directory (no tag), IFD0 the header's first.
struct Link {
  int parent;
  uint16_t tag;
};
constexpr Link kLinks[kIds] = {{-1, 0},
                               {kIfd0, tiff_tag::kExifIfd},
                               {kIfd0, tiff_tag::kGpsIfd},
                               {kExif, tiff_tag::kInteroperabilityIfd},
                               {kIfd0, 0}};

const char* NameOf(int id) {
  switch (id) {
    case kIfd0:
      return "first image directory (IFD0)";
    case kExif:
      return "Exif directory";
    case kGps:
      return "GPS directory";
    case kInterop:
      return "interoperability directory";
    default:
      return "thumbnail directory (IFD1)";
  }
}

std::string Hex(uint16_t tag) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(tag >> shift) & 15];
  return out;
}

// The sub-directory a tag of directory id points to, or -1.
int PointedChild(int id, uint16_t tag) {
  for (int child = 0; child < kIds; ++child) {
    if (kLinks[child].parent == id && kLinks[child].tag != 0 && kLinks[child].tag == tag)
      return child;
  }
  return -1;
}

// Tags whose value is the offset of data the editor does not place.
bool IsDataOffsetTag(uint16_t tag) {
  return tag == tiff_tag::kStripOffsets || tag == tiff_tag::kTileOffsets ||
         tag == tiff_tag::kJpegInterchangeFormat || tag == tiff_tag::kSubIfds;
}

uint64_t Even(uint64_t offset) { return offset + (offset & 1); }

struct Span {
  uint64_t begin = 0;
  uint64_t end = 0;
  int directory = -1;  // the walk's index, for a directory's own bytes
  bool data = false;   // strips, tiles or a thumbnail an offsets tag points at
};

bool Meet(uint64_t begin, uint64_t end, const Span& span) {
  return begin < span.end && span.begin < end;
}

// Everything a walked structure reaches within the first `clip` bytes: the
// header, each directory, each out-of-line value (a maker note with its
// whole declared range) and the data of strips, tiles and thumbnails.
std::vector<Span> ReachedSpans(const disk::ByteSource& source, const TiffWalk& walk,
                               uint64_t clip) {
  std::vector<Span> spans;
  const auto add = [&](uint64_t begin, uint64_t size, int directory, bool data) {
    if (begin >= clip || size == 0) return;
    spans.push_back({begin, begin + std::min(size, clip - begin), directory, data});
  };
  add(0, kHeaderSize, -1, false);
  for (size_t d = 0; d < walk.directories.size(); ++d) {
    const TiffDirectory& directory = walk.directories[d];
    add(directory.offset, directory.size, static_cast<int>(d), false);
    for (const TiffEntry& entry : directory.entries) {
      if (!entry.value_inline) add(entry.value_at, entry.value_size, -1, false);
    }
    for (const uint16_t tag :
         {tiff_tag::kStripOffsets, tiff_tag::kTileOffsets, tiff_tag::kJpegInterchangeFormat}) {
      const TiffEntry* offsets = directory.Find(tag);
      const TiffEntry* counts = directory.Find(tiff_tag::CountsTagOf(tag));
      if (offsets == nullptr || counts == nullptr) continue;
      std::vector<uint32_t> at;
      std::vector<uint32_t> sizes;
      std::string ignored;
      if (!ReadTiffNumbers(source, walk, *offsets, &at, &ignored) ||
          !ReadTiffNumbers(source, walk, *counts, &sizes, &ignored))
        continue;
      for (size_t i = 0; i < std::min(at.size(), sizes.size()); ++i) add(at[i], sizes[i], -1, true);
    }
  }
  return spans;
}

// Sorted, disjoint stretches covering the spans.
std::vector<Span> Merged(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  std::vector<Span> out;
  for (const Span& span : spans) {
    if (!out.empty() && span.begin <= out.back().end) {
      out.back().end = std::max(out.back().end, span.end);
    } else {
      out.push_back({span.begin, span.end, -1, false});
    }
  }
  return out;
}

bool MeetsAny(const std::vector<Span>& merged, uint64_t begin, uint64_t end) {
  auto it = std::upper_bound(merged.begin(), merged.end(), begin,
                             [](uint64_t at, const Span& s) { return at < s.begin; });
  if (it != merged.begin() && std::prev(it)->end > begin) return true;
  return it != merged.end() && it->begin < end;
}

void PutEntry(uint8_t* e, uint16_t tag, uint16_t type, uint32_t count, bool big_endian) {
  PutTiffU16(e, tag, big_endian);
  PutTiffU16(e + 2, type, big_endian);
  PutTiffU32(e + 4, count, big_endian);
}

// One entry of a directory after the edit.
struct Slot {
  uint16_t tag = 0;
  const TiffEntry* old = nullptr;  // the original entry it replaces or keeps
  std::array<uint8_t, kEntrySize> raw{};
  bool changed = false;              // holds a new value: patched or written
  std::vector<uint8_t> out_of_line;  // a new value longer than its field, to be placed
  uint64_t value_at = 0;
  int child = -1;  // a pointer to this sub-directory
};

struct Node {
  const TiffDirectory* old = nullptr;  // as the walk found it
  bool pointed = false;                // the original leads to one, readable or not
  bool exists = false;                 // after the edit
  bool dropped = false;
  bool created = false;   // the edit makes it
  bool touched = false;   // a change is addressed to it
  bool loaded = false;    // slots hold its entries
  bool reshaped = false;  // entries added or removed: it is written anew
  std::vector<Slot> slots;
  uint64_t at = 0;  // where it lies after the edit

  bool Moves() const { return exists && (created || reshaped); }
  bool Unreadable() const { return pointed && old == nullptr; }
};

class Planner {
 public:
  Planner(const disk::ByteSource& source, bool from_nothing, bool big_endian)
      : source_(source), from_nothing_(from_nothing), big_endian_(big_endian) {}

  bool Plan(std::span<const TiffChange> changes, const TiffSizeLimit& limit, TiffEditPlan* plan,
            std::string* reason);

 private:
  bool Load(std::string* reason);
  void CountReferences();
  bool CheckSound(int id, std::string* reason) const;
  bool LoadSlots(int id, std::string* reason);
  bool Create(int id, std::string* reason);
  bool Drop(int id, std::string* reason);
  bool Apply(const TiffChange& change, std::string* reason);
  bool DropEmpty(std::string* reason);
  bool CheckPointers(std::string* reason);
  uint32_t NextOf(int id) const;
  bool Layout(uint64_t base, TiffEditPlan* plan, std::string* reason);
  bool CheckPatches(const TiffEditPlan& plan, std::string* reason) const;
  bool DeadTail(const TiffEditPlan& plan, uint64_t* tail, std::string* reason) const;
  bool ReadsBack(const TiffEditPlan& plan, std::string* reason) const;

  const disk::ByteSource& source_;
  const bool from_nothing_;
  bool big_endian_;
  TiffWalk walk_;
  std::array<Node, kIds> nodes_;
  std::map<uint64_t, int> references_;  // directory offset -> pointers leading to it
  std::vector<Span> old_spans_;
};

bool Planner::Load(std::string* reason) {
  if (from_nothing_) return true;
  std::string why;
  if (!WalkTiff(source_, &walk_, &why)) {
    *reason = "cannot edit the TIFF structure: " + why;
    return false;
  }
  big_endian_ = walk_.big_endian;
  nodes_[kIfd0].old = &walk_.directories[0];
  nodes_[kIfd0].pointed = true;
  for (const TiffDirectory& directory : walk_.directories) {
    int id = -1;
    if (directory.role == TiffRole::kExif) id = kExif;
    if (directory.role == TiffRole::kGps) id = kGps;
    if (directory.role == TiffRole::kInterop) id = kInterop;
    if (directory.role == TiffRole::kPage && directory.page == 1) id = kIfd1;
    if (id >= 0 && nodes_[id].old == nullptr) nodes_[id].old = &directory;
  }
  const TiffDirectory& ifd0 = *nodes_[kIfd0].old;
  nodes_[kExif].pointed = ifd0.Find(tiff_tag::kExifIfd) != nullptr;
  nodes_[kGps].pointed = ifd0.Find(tiff_tag::kGpsIfd) != nullptr;
  // Past an Exif directory that cannot be read, whether an interoperability
  // directory exists cannot be told either: it counts as one not read.
  nodes_[kInterop].pointed = nodes_[kExif].Unreadable() ||
                             (nodes_[kExif].old != nullptr &&
                              nodes_[kExif].old->Find(tiff_tag::kInteroperabilityIfd) != nullptr);
  nodes_[kIfd1].pointed = !ifd0.has_next_field || ifd0.next != 0;
  for (Node& node : nodes_) node.exists = node.pointed;
  CountReferences();
  old_spans_ = ReachedSpans(source_, walk_, walk_.file_size);
  return true;
}

// Every pointer of the original to a directory, counted by target: the
// header's, every pointer tag's numbers and every page's next field. A
// directory reached twice (a loop, two pointers to one place) is kept but
// never changed: a change would show through the other way in.
void Planner::CountReferences() {
  uint8_t header[kHeaderSize];
  std::string ignored;
  if (source_.ReadAt(0, header, &ignored)) ++references_[TiffU32(header + 4, big_endian_)];
  for (const TiffDirectory& directory : walk_.directories) {
    for (const TiffEntry& entry : directory.entries) {
      if (entry.tag != tiff_tag::kExifIfd && entry.tag != tiff_tag::kGpsIfd &&
          entry.tag != tiff_tag::kInteroperabilityIfd && entry.tag != tiff_tag::kSubIfds)
        continue;
      std::vector<uint32_t> targets;
      if (!ReadTiffNumbers(source_, walk_, entry, &targets, &ignored)) continue;
      for (uint32_t target : targets) ++references_[target];
    }
    if (directory.role == TiffRole::kPage && directory.next != 0) ++references_[directory.next];
  }
}

bool Planner::CheckSound(int id, std::string* reason) const {
  const Node& node = nodes_[id];
  if (node.Unreadable()) {
    *reason = std::string("cannot change the ") + NameOf(id) +
              ": its pointer leads outside the block, into another directory, or nowhere that "
              "can be read";
    return false;
  }
  if (node.old == nullptr) return true;
  if (node.old->declared_entries != node.old->entries.size() || !node.old->has_next_field) {
    *reason =
        std::string("cannot change the ") + NameOf(id) + ": it is cut short by the block's end";
    return false;
  }
  const auto found = references_.find(node.old->offset);
  if (found != references_.end() && found->second > 1) {
    *reason = std::string("cannot change the ") + NameOf(id) +
              ": it is reached from two places (a loop of directories, or two pointers to it)";
    return false;
  }
  return true;
}

bool Planner::LoadSlots(int id, std::string* reason) {
  Node& node = nodes_[id];
  if (node.loaded) return true;
  if (!CheckSound(id, reason)) return false;
  node.loaded = true;
  if (node.old == nullptr) return true;
  std::vector<uint8_t> bytes(static_cast<size_t>(node.old->size));
  if (!source_.ReadAt(node.old->offset, bytes, reason)) return false;
  std::set<int> pointers;
  for (size_t i = 0; i < node.old->entries.size(); ++i) {
    Slot slot;
    slot.old = &node.old->entries[i];
    slot.tag = slot.old->tag;
    std::copy_n(bytes.begin() + 2 + kEntrySize * i, kEntrySize, slot.raw.begin());
    // The first entry of a pointer tag is the one the walk followed.
    const int child = PointedChild(id, slot.tag);
    if (child >= 0 && pointers.insert(child).second) slot.child = child;
    node.slots.push_back(slot);
  }
  return true;
}

bool Planner::Create(int id, std::string* reason) {
  Node& node = nodes_[id];
  if (node.exists) return true;
  if (node.dropped) {
    *reason = std::string("the edit both removes the ") + NameOf(id) + " and changes it";
    return false;
  }
  node.exists = true;
  node.created = true;
  node.loaded = true;
  const int parent = kLinks[id].parent;
  if (parent < 0) return true;
  if (!Create(parent, reason) || !LoadSlots(parent, reason)) return false;
  if (kLinks[id].tag == 0) return true;  // IFD1: IFD0's next field
  Slot slot;
  slot.tag = kLinks[id].tag;
  PutEntry(slot.raw.data(), slot.tag, kLongType, 1, big_endian_);
  slot.changed = true;
  slot.child = id;
  nodes_[parent].slots.push_back(slot);
  nodes_[parent].reshaped = true;
  return true;
}

// Removes a sub-directory with its pointer; the directories under it go too.
bool Planner::Drop(int id, std::string* reason) {
  Node& node = nodes_[id];
  if (!node.exists) return true;
  node.exists = false;
  node.dropped = true;
  for (int child = 0; child < kIds; ++child) {
    if (kLinks[child].parent == id && kLinks[child].tag != 0) {
      nodes_[child].exists = false;
      nodes_[child].dropped = true;
    }
  }
  const int parent = kLinks[id].parent;
  if (!LoadSlots(parent, reason)) return false;
  if (kLinks[id].tag == 0) {
    // IFD1 leaves IFD0's next field to what followed it; reading that
    // needs IFD1 read.
    if (!CheckSound(id, reason)) return false;
    return true;
  }
  auto& slots = nodes_[parent].slots;
  const auto before = slots.size();
  slots.erase(std::remove_if(slots.begin(), slots.end(),
                             [&](const Slot& s) { return s.tag == kLinks[id].tag; }),
              slots.end());
  if (slots.size() != before) nodes_[parent].reshaped = true;
  return true;
}

bool Planner::Apply(const TiffChange& change, std::string* reason) {
  const int id = static_cast<int>(change.directory);
  const std::string where = " of the " + std::string(NameOf(id));
  const int child = PointedChild(id, change.tag);
  if (change.remove && child >= 0) {
    if (nodes_[id].Unreadable()) return CheckSound(id, reason);
    if (!nodes_[id].exists) return true;
    return Drop(child, reason);
  }
  if (!change.remove && child >= 0) {
    *reason = "tag " + Hex(change.tag) + where + " leads to the " + NameOf(child) +
              ", which the editor places itself";
    return false;
  }
  if (!change.remove && IsDataOffsetTag(change.tag)) {
    *reason = "tag " + Hex(change.tag) + where +
              " points at data the editor does not place, so it cannot be set";
    return false;
  }
  if (!change.remove) {
    if (change.type == 0 || change.type > kLastClassicType || change.count == 0) {
      *reason = "the new value of tag " + Hex(change.tag) + where + " has type " +
                std::to_string(change.type) + " and count " + std::to_string(change.count) +
                ", which an edit does not write";
      return false;
    }
    if (change.value.size() != uint64_t{change.count} * TiffTypeSize(change.type)) {
      *reason = "the new value of tag " + Hex(change.tag) + where + " holds " +
                std::to_string(change.value.size()) + " bytes where its type and count need " +
                std::to_string(uint64_t{change.count} * TiffTypeSize(change.type));
      return false;
    }
  }
  Node& node = nodes_[id];
  if (node.dropped) {
    *reason = std::string("the edit both removes the ") + NameOf(id) + " and changes it";
    return false;
  }
  if (node.Unreadable()) return CheckSound(id, reason);
  if (!node.exists) {
    if (change.remove) return true;
    if (!Create(id, reason)) return false;
  }
  if (!LoadSlots(id, reason)) return false;
  node.touched = true;
  auto& slots = node.slots;
  const auto same_tag = [&](const Slot& s) { return s.tag == change.tag; };
  const auto found = std::find_if(slots.begin(), slots.end(), same_tag);
  if (std::count_if(slots.begin(), slots.end(), same_tag) > 1) {
    *reason = std::string("cannot change tag ") + Hex(change.tag) + where +
              ": the directory holds it more than once";
    return false;
  }
  if (change.remove) {
    if (found != slots.end()) {
      slots.erase(found);
      node.reshaped = true;
    }
    return true;
  }
  const uint64_t size = change.value.size();
  if (found != slots.end() && found->old != nullptr && !found->changed &&
      found->old->type == change.type && found->old->count == change.count) {
    // The value it holds already: nothing to write.
    if (size <= 4 && std::equal(change.value.begin(), change.value.end(), found->raw.begin() + 8))
      return true;
    if (size > 4 && found->old->value_in_file && size <= kComparedValue) {
      std::vector<uint8_t> old(static_cast<size_t>(size));
      std::string ignored;
      if (source_.ReadAt(found->old->value_at, old, &ignored) && old == change.value) return true;
    }
  }
  Slot fresh;
  fresh.tag = change.tag;
  fresh.changed = true;
  PutEntry(fresh.raw.data(), change.tag, change.type, change.count, big_endian_);
  if (size <= 4) {
    std::copy(change.value.begin(), change.value.end(), fresh.raw.begin() + 8);
  } else {
    fresh.out_of_line = change.value;
  }
  if (found != slots.end()) {
    fresh.old = found->old;
    *found = std::move(fresh);
  } else {
    slots.push_back(std::move(fresh));
    node.reshaped = true;
  }
  return true;
}

// A directory an edit empties goes with its pointer; IFD0 stays, even
// empty, since the header must point at one.
bool Planner::DropEmpty(std::string* reason) {
  for (const int id : {kInterop, kExif, kGps, kIfd1}) {
    const Node& node = nodes_[id];
    if (node.touched && node.exists && node.slots.empty() && !Drop(id, reason)) return false;
  }
  return true;
}

// Where a moved or new directory hangs off a parent that stays, the
// parent's pointer is patched, so the pointer must be a single offset held
// in its entry; a parent that moves writes its pointers itself, and a
// pointer it carries must be one too.
bool Planner::CheckPointers(std::string* reason) {
  for (int id = 0; id < kIds; ++id) {
    const Node& node = nodes_[id];
    const int parent = kLinks[id].parent;
    const bool moved_away = node.Moves() || (id == kIfd1 && node.dropped && node.old != nullptr);
    if (parent < 0 || !moved_away) continue;
    if (!LoadSlots(parent, reason)) return false;
    if (kLinks[id].tag == 0) continue;
    if (!node.Moves()) continue;
    for (const Slot& slot : nodes_[parent].slots) {
      if (slot.child != id || slot.old == nullptr) continue;
      if ((slot.old->type != kLongType && slot.old->type != kIfdType) || slot.old->count != 1) {
        *reason = std::string("cannot move the ") + NameOf(id) + ": the pointer to it in the " +
                  NameOf(parent) + " is not a single offset";
        return false;
      }
    }
  }
  return true;
}

uint32_t Planner::NextOf(int id) const {
  const Node& node = nodes_[id];
  if (id == kIfd0) {
    const Node& ifd1 = nodes_[kIfd1];
    if (ifd1.Moves()) return static_cast<uint32_t>(ifd1.at);
    if (ifd1.dropped && ifd1.old != nullptr) return ifd1.old->next;
  }
  return node.old != nullptr ? node.old->next : 0;
}

bool Planner::Layout(uint64_t base, TiffEditPlan* plan, std::string* reason) {
  plan->patches.clear();
  plan->appended.clear();
  plan->appended_at = base;
  uint64_t cursor = base + (from_nothing_ ? kHeaderSize : 0);
  for (Node& node : nodes_) {
    if (!node.Moves()) continue;
    node.at = cursor;
    cursor += 2 + kEntrySize * node.slots.size() + 4;
  }
  for (Node& node : nodes_) {
    if (!node.exists) continue;
    for (Slot& slot : node.slots) {
      if (slot.out_of_line.empty()) continue;
      cursor = Even(cursor);
      slot.value_at = cursor;
      cursor += slot.out_of_line.size();
    }
  }
  // What is appended must be reachable by 32-bit offsets; a file already
  // larger can still be patched in place.
  if (cursor > base && cursor > kLastOffset) {
    *reason = "the TIFF structure would grow past the 4 GiB that TIFF's 32-bit offsets reach";
    return false;
  }
  std::vector<uint8_t>& out = plan->appended;
  out.assign(static_cast<size_t>(cursor - base), 0);
  const auto at = [&](uint64_t offset) { return out.data() + (offset - base); };
  if (from_nothing_) {
    out[0] = out[1] = big_endian_ ? 'M' : 'I';
    PutTiffU16(at(2), 42, big_endian_);
    PutTiffU32(at(4), static_cast<uint32_t>(nodes_[kIfd0].at), big_endian_);
  }
  // An entry as written: the new pointer or value offset in its field.
  const auto entry_bytes = [&](const Slot& slot) {
    std::array<uint8_t, kEntrySize> raw = slot.raw;
    if (slot.child >= 0 && nodes_[slot.child].Moves())
      PutTiffU32(raw.data() + 8, static_cast<uint32_t>(nodes_[slot.child].at), big_endian_);
    if (!slot.out_of_line.empty())
      PutTiffU32(raw.data() + 8, static_cast<uint32_t>(slot.value_at), big_endian_);
    return raw;
  };
  const auto patch = [&](uint64_t offset, std::span<const uint8_t> bytes) {
    plan->patches.push_back({offset, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  };
  for (int id = 0; id < kIds; ++id) {
    const Node& node = nodes_[id];
    if (!node.exists) continue;
    if (node.Moves()) {
      uint8_t* d = at(node.at);
      PutTiffU16(d, static_cast<uint16_t>(node.slots.size()), big_endian_);
      for (size_t i = 0; i < node.slots.size(); ++i) {
        const auto raw = entry_bytes(node.slots[i]);
        std::copy(raw.begin(), raw.end(), d + 2 + kEntrySize * i);
      }
      PutTiffU32(d + 2 + kEntrySize * node.slots.size(), NextOf(id), big_endian_);
    } else if (node.loaded && node.old != nullptr) {
      for (const Slot& slot : node.slots) {
        const bool repointed = slot.child >= 0 && nodes_[slot.child].Moves();
        if (!slot.changed && !repointed) continue;
        const auto raw = entry_bytes(slot);
        if (slot.changed) {
          patch(slot.old->entry_at, raw);
        } else {
          patch(slot.old->entry_at + 8, std::span<const uint8_t>(raw).subspan(8));
        }
      }
      if (id == kIfd0 && NextOf(id) != node.old->next) {
        uint8_t next[4];
        PutTiffU32(next, NextOf(id), big_endian_);
        patch(node.old->offset + 2 + kEntrySize * node.old->entries.size(), next);
      }
    }
    for (const Slot& slot : node.slots) {
      if (!slot.out_of_line.empty())
        std::copy(slot.out_of_line.begin(), slot.out_of_line.end(), at(slot.value_at));
    }
  }
  if (!from_nothing_ && nodes_[kIfd0].Moves()) {
    uint8_t first[4];
    PutTiffU32(first, static_cast<uint32_t>(nodes_[kIfd0].at), big_endian_);
    patch(4, first);
  }
  std::sort(plan->patches.begin(), plan->patches.end(),
            [](const TiffPatch& a, const TiffPatch& b) { return a.offset < b.offset; });
  if (out.empty()) plan->appended_at = plan->kept_size;
  plan->size = out.empty() ? plan->kept_size : cursor;
  return true;
}

// A patch may change only its own directory's bytes: where another
// directory, a value (the maker note among them) or image data shares
// them, the patch would change that too.
bool Planner::CheckPatches(const TiffEditPlan& plan, std::string* reason) const {
  for (const TiffPatch& patch : plan.patches) {
    const uint64_t end = patch.offset + patch.bytes.size();
    int own = -1;
    for (size_t d = 0; d < walk_.directories.size(); ++d) {
      const TiffDirectory& directory = walk_.directories[d];
      if (patch.offset >= directory.offset && end <= directory.offset + directory.size)
        own = static_cast<int>(d);
    }
    for (const Span& span : old_spans_) {
      if (span.directory == own && own >= 0) continue;
      if (span.begin == 0 && span.end == kHeaderSize && patch.offset < kHeaderSize) continue;
      if (!Meet(patch.offset, end, span)) continue;
      *reason = "cannot patch the TIFF structure at offset " + std::to_string(patch.offset) +
                ": another directory or value shares those bytes";
      return false;
    }
  }
  return true;
}

// Where the original's dead tail starts (its size when there is none): the
// rule is in the header's comment on PlanTiffEdit. `plan` is laid out
// after the original's end; what the result reaches of the original does
// not depend on where the appended part starts.
bool Planner::DeadTail(const TiffEditPlan& plan, uint64_t* tail, std::string* reason) const {
  const uint64_t size = walk_.file_size;
  *tail = size;
  const disk::NewFileLayout layout = TiffEditFileLayout(plan);
  const disk::NewFileContent content = layout.Content();
  const disk::NewFileSource result(content, source_);
  TiffWalk walk;
  if (!WalkTiff(result, &walk, reason)) return false;
  const std::vector<Span> live = Merged(ReachedSpans(result, walk, size));
  const uint64_t live_end = live.empty() ? 0 : live.back().end;
  std::vector<Span> dead;
  for (const Span& span : old_spans_) {
    if (span.data || (span.begin == 0 && span.end == kHeaderSize)) continue;
    if (!MeetsAny(live, span.begin, span.end)) dead.push_back(span);
  }
  dead = Merged(std::move(dead));
  uint64_t cursor = size;
  while (cursor > live_end) {
    const uint64_t last = cursor - 1;
    const auto covering = std::find_if(
        dead.begin(), dead.end(), [&](const Span& s) { return s.begin <= last && last < s.end; });
    if (covering != dead.end()) {
      cursor = covering->begin;
      continue;
    }
    // A zero byte at an odd offset right after a dead structure is the
    // padding that put the next one on an even offset.
    const auto before =
        std::find_if(dead.begin(), dead.end(), [&](const Span& s) { return s.end == last; });
    uint8_t pad = 1;
    std::string ignored;
    if (last % 2 == 1 && before != dead.end() && source_.ReadAt(last, {&pad, 1}, &ignored) &&
        pad == 0) {
      cursor = before->begin;
      continue;
    }
    break;
  }
  *tail = std::max(cursor, live_end);
  return true;
}

// The result, walked, holds each directory the plan meant where it meant
// it: a last guard against an original whose pointers the edit misread.
bool Planner::ReadsBack(const TiffEditPlan& plan, std::string* reason) const {
  const disk::NewFileLayout layout = TiffEditFileLayout(plan);
  const disk::NewFileContent content = layout.Content();
  const disk::NewFileSource result(content, source_);
  TiffWalk walk;
  std::string why;
  if (!WalkTiff(result, &walk, &why)) {
    *reason = "the edited TIFF structure would not read back: " + why;
    return false;
  }
  for (int id = 0; id < kIds; ++id) {
    const Node& node = nodes_[id];
    if (!node.exists || !node.loaded) continue;
    const uint64_t offset = node.Moves() ? node.at : node.old->offset;
    const bool found = std::any_of(
        walk.directories.begin(), walk.directories.end(), [&](const TiffDirectory& directory) {
          const bool role = id == kIfd0   ? directory.role == TiffRole::kPage && directory.page == 0
                            : id == kIfd1 ? directory.role == TiffRole::kPage && directory.page == 1
                            : id == kExif ? directory.role == TiffRole::kExif
                            : id == kGps  ? directory.role == TiffRole::kGps
                                          : directory.role == TiffRole::kInterop;
          return role && directory.offset == offset &&
                 directory.entries.size() == node.slots.size();
        });
    if (!found) {
      *reason = std::string("the edited TIFF structure would not read back: the ") + NameOf(id) +
                " is not where the edit put it";
      return false;
    }
  }
  return true;
}

bool Planner::Plan(std::span<const TiffChange> changes, const TiffSizeLimit& limit,
                   TiffEditPlan* out, std::string* reason) {
  if (!Load(reason)) return false;
  std::set<std::pair<int, uint16_t>> addressed;
  for (const TiffChange& change : changes) {
    if (static_cast<int>(change.directory) >= kIds) {
      *reason = "a change names no directory an edit can change";
      return false;
    }
    if (!addressed.insert({static_cast<int>(change.directory), change.tag}).second) {
      *reason = "two changes to tag " + Hex(change.tag) + " of the " +
                NameOf(static_cast<int>(change.directory));
      return false;
    }
  }
  if (from_nothing_ && !Create(kIfd0, reason)) return false;
  // Removed directories first, so a change to one is refused whatever the
  // order of the list.
  for (const TiffChange& change : changes) {
    const int id = static_cast<int>(change.directory);
    if (change.remove && PointedChild(id, change.tag) >= 0 && !Apply(change, reason)) return false;
  }
  for (const TiffChange& change : changes) {
    const int id = static_cast<int>(change.directory);
    if (!(change.remove && PointedChild(id, change.tag) >= 0) && !Apply(change, reason))
      return false;
  }
  if (!DropEmpty(reason) || !CheckPointers(reason)) return false;
  for (Node& node : nodes_) {
    if (!node.Moves()) continue;
    if (node.slots.size() > 0xFFFF) {
      *reason = "a directory would hold more than 65535 entries";
      return false;
    }
    // A directory written anew lists its entries by tag, as TIFF asks.
    std::stable_sort(node.slots.begin(), node.slots.end(),
                     [](const Slot& a, const Slot& b) { return a.tag < b.tag; });
  }

  TiffEditPlan plan;
  plan.big_endian = big_endian_;
  plan.original_size = from_nothing_ ? 0 : walk_.file_size;
  plan.kept_size = plan.original_size;
  if (!Layout(Even(plan.kept_size), &plan, reason)) return false;
  if (!from_nothing_) {
    if (!CheckPatches(plan, reason)) return false;
    uint64_t tail = plan.original_size;
    if (!DeadTail(plan, &tail, reason)) return false;
    if (tail < plan.original_size) {
      plan.kept_size = tail;
      if (!Layout(Even(tail), &plan, reason)) return false;
    }
    if (!ReadsBack(plan, reason)) return false;
  }
  // A block already past the limit may still be patched where it lies.
  if (plan.size > limit.bytes && plan.size > plan.original_size) {
    *reason = std::string(limit.block) + " would grow to " + std::to_string(plan.size) +
              " bytes, past " + std::string(limit.room);
    return false;
  }
  *out = std::move(plan);
  return true;
}

}  // namespace

TiffChange TiffChange::Set(TiffDirectoryId directory, uint16_t tag, uint16_t type, uint32_t count,
                           std::vector<uint8_t> value) {
  TiffChange change;
  change.directory = directory;
  change.tag = tag;
  change.type = type;
  change.count = count;
  change.value = std::move(value);
  return change;
}

TiffChange TiffChange::Remove(TiffDirectoryId directory, uint16_t tag) {
  TiffChange change;
  change.directory = directory;
  change.tag = tag;
  change.remove = true;
  return change;
}

bool PlanTiffEdit(const disk::ByteSource& original, std::span<const TiffChange> changes,
                  const TiffSizeLimit& limit, TiffEditPlan* plan, std::string* reason) {
  Planner planner(original, false, false);
  return planner.Plan(changes, limit, plan, reason);
}

bool PlanNewTiffBlock(bool big_endian, std::span<const TiffChange> changes,
                      const TiffSizeLimit& limit, TiffEditPlan* plan, std::string* reason) {
  const disk::MemoryByteSource nothing({});
  Planner planner(nothing, true, big_endian);
  return planner.Plan(changes, limit, plan, reason);
}

bool ApplyTiffEdit(std::span<const uint8_t> original, const TiffEditPlan& plan,
                   std::vector<uint8_t>* block, std::string* reason) {
  if (original.size() != plan.original_size) {
    *reason = "the edit was planned for a block of " + std::to_string(plan.original_size) +
              " bytes, not of " + std::to_string(original.size());
    return false;
  }
  const uint64_t end =
      plan.appended.empty() ? plan.kept_size : plan.appended_at + plan.appended.size();
  if (plan.kept_size > plan.original_size || plan.appended_at < plan.kept_size ||
      plan.size != end) {
    *reason = "the edit's plan does not hold together";
    return false;
  }
  std::vector<uint8_t> out(original.begin(),
                           original.begin() + static_cast<ptrdiff_t>(plan.kept_size));
  for (const TiffPatch& patch : plan.patches) {
    if (patch.offset > out.size() || patch.bytes.size() > out.size() - patch.offset) {
      *reason = "a patch of the edit lies outside the kept bytes";
      return false;
    }
    std::copy(patch.bytes.begin(), patch.bytes.end(),
              out.begin() + static_cast<ptrdiff_t>(patch.offset));
  }
  if (!plan.appended.empty()) {
    out.resize(static_cast<size_t>(plan.appended_at), 0);
    out.insert(out.end(), plan.appended.begin(), plan.appended.end());
  }
  *block = std::move(out);
  return true;
}

namespace {

// The bytes of the patches and of what is appended are moved out of a plan
// that is done with (a new XMP packet among them can be tens of
// megabytes), and copied from one that is not.
template <bool kMove, typename Plan>
disk::NewFileLayout LayoutOf(Plan& plan) {
  const auto bytes_of = [](auto& bytes) {
    if constexpr (kMove) {
      return std::move(bytes);
    } else {
      return std::vector<uint8_t>(bytes);
    }
  };
  disk::NewFileLayout layout;
  uint64_t from = 0;
  for (auto& patch : plan.patches) {
    const uint64_t end = patch.offset + patch.bytes.size();
    if (patch.offset > from) layout.copies.push_back({from, from, patch.offset - from});
    layout.placed.push_back({patch.offset, bytes_of(patch.bytes)});
    from = end;
  }
  if (plan.kept_size > from) layout.copies.push_back({from, from, plan.kept_size - from});
  if (!plan.appended.empty()) layout.placed.push_back({plan.appended_at, bytes_of(plan.appended)});
  layout.size = plan.size;
  return layout;
}

}  // namespace

disk::NewFileLayout TiffEditFileLayout(const TiffEditPlan& plan) { return LayoutOf<false>(plan); }

disk::NewFileLayout TiffEditFileLayout(TiffEditPlan&& plan) { return LayoutOf<true>(plan); }

}  // namespace concord::formats
