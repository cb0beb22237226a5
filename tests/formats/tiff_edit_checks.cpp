// SPDX-License-Identifier: MIT
#include "tiff_edit_checks.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/disk/byte_source.h"
#include "host/disk/new_file_source.h"
#include "host/formats/tiff_walk.h"

namespace concord::formats::tiff_edit_checks {
namespace {

using disk::MemoryByteSource;
using Id = TiffDirectoryId;

// TIFF field type codes, as they stand in an entry's type field.
constexpr uint16_t kAscii = 2, kShort = 3, kLong = 4;
// Tags whose value is the offset of a child directory: the first two belong in IFD0, the third in
// the Exif directory.
constexpr uint16_t kExifPointer = 0x8769, kGpsPointer = 0x8825, kInteropPointer = 0xA005;

// Maps a walked directory to its index in Directories: 0 IFD0, 1 Exif, 2 GPS, 3 Interop, 4 IFD1.
// Expected casts TiffDirectoryId to the same numbers and kNames lists the same order, so all three
// must change together. A third page or any other role gives -1, which ReadDirectories skips.
int IdOf(const TiffDirectory& directory) {
  switch (directory.role) {
    case TiffRole::kPage:
      return directory.page == 0 ? 0 : directory.page == 1 ? 4 : -1;
    case TiffRole::kExif:
      return 1;
    case TiffRole::kGps:
      return 2;
    case TiffRole::kInterop:
      return 3;
    default:
      return -1;
  }
}

// A pointer tag counts as one only in its proper parent. The GPS tag inside Exif, say, is compared
// like any ordinary entry.
bool IsPointer(int id, uint16_t tag) {
  return (id == 0 && (tag == kExifPointer || tag == kGpsPointer)) ||
         (id == 1 && tag == kInteropPointer);
}

}  // namespace

// The closing NUL is part of an ASCII value and of its count: "abc" gives 4 bytes, and SetText
// then writes a count of 4.
Bytes Text(const std::string& text) {
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

// The byte order must be that of the block being edited, since values are later compared as raw
// bytes.
Bytes U16(std::vector<uint16_t> values, bool be) {
  Bytes out(values.size() * 2);
  for (size_t i = 0; i < values.size(); ++i) PutTiffU16(out.data() + 2 * i, values[i], be);
  return out;
}

Bytes U32(std::vector<uint32_t> values, bool be) {
  Bytes out(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i) PutTiffU32(out.data() + 4 * i, values[i], be);
  return out;
}

TiffChange SetText(TiffDirectoryId id, uint16_t tag, const std::string& text) {
  const Bytes value = Text(text);
  return TiffChange::Set(id, tag, kAscii, static_cast<uint32_t>(value.size()), value);
}
TiffChange SetShort(TiffDirectoryId id, uint16_t tag, uint16_t value, bool be) {
  return TiffChange::Set(id, tag, kShort, 1, U16({value}, be));
}

// Reads a block into maps from tag to type, count and value bytes. Offsets are left out, so two
// blocks that lay out the same values differently compare equal.
Directories ReadDirectories(const Bytes& block) {
  Directories out;
  MemoryByteSource source(block);
  TiffWalk walk;
  std::string error;
  EXPECT_TRUE(WalkTiff(source, &walk, &error)) << error;
  std::map<int, bool> walked;
  // Noted in a pass of its own, because a parent's pointer entry may be read before its child
  // directory comes up in the list.
  for (const TiffDirectory& directory : walk.directories) walked[IdOf(directory)] = true;
  for (const TiffDirectory& directory : walk.directories) {
    const int id = IdOf(directory);
    if (id < 0) continue;
    Directory& map = out[id].emplace();
    for (const TiffEntry& entry : directory.entries) {
      Content content{entry.type, entry.count, {}};
      const int child = entry.tag == kExifPointer ? 1 : entry.tag == kGpsPointer ? 2 : 3;
      if (IsPointer(id, entry.tag) && walked[child]) {
        // Where the directory lies may change; that it is there is checked.
      } else if (entry.value_in_file) {
        // Copied from wherever the value lies, so one that the edit moved still matches.
        content.bytes.assign(
            block.begin() + static_cast<ptrdiff_t>(entry.value_at),
            block.begin() + static_cast<ptrdiff_t>(entry.value_at + entry.value_size));
      } else {
        // A value outside the block is kept as it is: its field.
        content.bytes.assign(block.begin() + static_cast<ptrdiff_t>(entry.entry_at + 8),
                             block.begin() + static_cast<ptrdiff_t>(entry.entry_at + 12));
      }
      // A map would silently hide a repeated tag, so the failed insertion is reported here.
      EXPECT_TRUE(map.emplace(entry.tag, content).second) << "tag " << entry.tag << " twice";
    }
  }
  return out;
}

// The original's directories with the changes made, as values: what the
// edited block must hold.
Directories Expected(const Bytes& original, const std::vector<TiffChange>& changes) {
  Directories dirs = ReadDirectories(original);
  const auto ensure = [&](int id) {
    // Makes a missing directory together with its parents and their pointers. Setting an Interop
    // tag in a block with only IFD0 makes 3, then 1, and adds a pointer to each parent. The
    // pointers have empty bytes, just as ReadDirectories leaves them. IFD1 needs IFD0 but no
    // pointer entry.
    const std::function<void(int)> make = [&](int d) {
      if (dirs[d]) return;
      dirs[d].emplace();
      if (d == 1 || d == 2) {
        make(0);
        (*dirs[0])[d == 1 ? kExifPointer : kGpsPointer] = {kLong, 1, {}};
      } else if (d == 3) {
        make(1);
        (*dirs[1])[kInteropPointer] = {kLong, 1, {}};
      } else if (d == 4) {
        make(0);
      }
    };
    make(id);
  };
  std::array<bool, 5> touched{};
  for (const TiffChange& change : changes) {
    const int id = static_cast<int>(change.directory);
    // Removing a pointer drops the whole child, and Exif takes Interop with it. The parent is not
    // marked as touched, so an Exif directory left empty by this alone stays.
    if (change.remove && IsPointer(id, change.tag)) {
      if (!dirs[id]) continue;
      dirs[id]->erase(change.tag);
      const int child = change.tag == kExifPointer ? 1 : change.tag == kGpsPointer ? 2 : 3;
      dirs[child].reset();
      if (child == 1) dirs[3].reset();
      continue;
    }
    if (change.remove) {
      if (dirs[id]) dirs[id]->erase(change.tag);
    } else {
      ensure(id);
      (*dirs[id])[change.tag] = {change.type, change.count, change.value};
    }
    touched[id] = true;
  }
  // Directories emptied by a change go, along with their pointers. Interop comes before Exif
  // because losing its pointer may be what empties Exif. IFD0 is never dropped.
  for (const int id : {3, 1, 2, 4}) {
    if (!touched[id] || !dirs[id] || !dirs[id]->empty()) continue;
    dirs[id].reset();
    if (id == 1) dirs[0]->erase(kExifPointer);
    if (id == 2) dirs[0]->erase(kGpsPointer);
    if (id == 3) dirs[1]->erase(kInteropPointer);
  }
  return dirs;
}

// Compares both ways, so that missing, differing and added tags are each named.
void ExpectSameDirectories(const Directories& got, const Directories& want) {
  static const char* kNames[] = {"IFD0", "Exif", "GPS", "Interop", "IFD1"};
  for (int id = 0; id < 5; ++id) {
    SCOPED_TRACE(kNames[id]);
    ASSERT_EQ(got[id].has_value(), want[id].has_value());
    if (!got[id]) continue;
    for (const auto& [tag, content] : *want[id]) {
      const auto found = got[id]->find(tag);
      ASSERT_NE(found, got[id]->end()) << "tag " << tag << " is missing";
      EXPECT_EQ(found->second, content) << "tag " << tag;
    }
    for (const auto& [tag, content] : *got[id]) {
      EXPECT_TRUE(want[id]->count(tag)) << "tag " << tag << " is new";
    }
  }
}

// Every check an edit must pass; the new block in *result.
void ExpectSoundEdit(const Bytes& original, const std::vector<TiffChange>& changes,
                     const TiffEditPlan& plan, Bytes* result) {
  std::string error;
  ASSERT_TRUE(ApplyTiffEdit(original, plan, result, &error)) << error;
  ASSERT_EQ(result->size(), plan.size);
  EXPECT_EQ(plan.appended_at % 2, 0u);
  EXPECT_LE(plan.kept_size, original.size());

  // The plan as a new file over the old one reads as the same bytes.
  const auto layout = concord::formats::TiffEditFileLayout(plan);
  const auto content = layout.Content();
  const MemoryByteSource old(original);
  const concord::disk::NewFileSource file(content, old);
  Bytes via_file(plan.size);
  ASSERT_TRUE(file.ReadAt(0, via_file, &error)) << error;
  EXPECT_EQ(via_file, *result);

  // Patches lie in the original's header field or in its directories, and
  // every other kept byte is unchanged.
  TiffWalk walk;
  MemoryByteSource source(original);
  ASSERT_TRUE(WalkTiff(source, &walk, &error)) << error;
  std::vector<bool> patched(original.size(), false);
  // A patch must fit wholly in header bytes 4 to 8, the first directory's offset, or in one
  // directory past its 2-byte entry count: for a directory at 8, from byte 10 on.
  for (const auto& patch : plan.patches) {
    const uint64_t end = patch.offset + patch.bytes.size();
    bool in_field = patch.offset >= 4 && end <= 8;
    for (const TiffDirectory& d : walk.directories)
      in_field = in_field || (patch.offset >= d.offset + 2 && end <= d.offset + d.size);
    EXPECT_TRUE(in_field) << "a patch at " << patch.offset << " lies in no field";
    for (uint64_t i = patch.offset; i < end && i < patched.size(); ++i) patched[i] = true;
  }
  for (uint64_t i = 0; i < plan.kept_size; ++i) {
    if (!patched[i]) {
      ASSERT_EQ((*result)[i], original[i]) << "byte " << i << " changed";
    }
  }

  // Directories written anew: even offsets, entries in tag order.
  TiffWalk after;
  MemoryByteSource result_source(*result);
  ASSERT_TRUE(WalkTiff(result_source, &after, &error)) << error;
  for (const TiffDirectory& d : after.directories) {
    // Directories kept from the original may be unsorted, so only appended ones are checked. The
    // strict comparison rules out repeated tags too.
    if (d.offset < plan.appended_at || plan.appended.empty()) continue;
    EXPECT_EQ(d.offset % 2, 0u);
    for (size_t i = 1; i < d.entries.size(); ++i) EXPECT_LT(d.entries[i - 1].tag, d.entries[i].tag);
  }

  ExpectSameDirectories(ReadDirectories(*result), Expected(original, changes));
}

}  // namespace concord::formats::tiff_edit_checks
