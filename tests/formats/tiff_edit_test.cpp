// SPDX-License-Identifier: MIT
// The in-place TIFF editor on blocks built here byte by byte. Every edit is
// checked the same way: the result, walked, holds in every directory what
// the original held with the changes made (and nothing else); every byte of
// the original outside the patched fields is where it was; the patches lie
// in the original's header or directories; directories written anew start
// on even offsets with their entries in tag order; and the file layout of
// the plan reads as the bytes applied in memory.
#include "host/formats/tiff_edit.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/disk/new_file_source.h"
#include "host/formats/tiff_walk.h"
#include "tiff_edit_checks.h"

namespace {

using concord::disk::MemoryByteSource;
using concord::formats::ApplyTiffEdit;
using concord::formats::kJpegExifLimit;
using concord::formats::PlanNewTiffBlock;
using concord::formats::PlanTiffEdit;
using concord::formats::PutTiffU16;
using concord::formats::PutTiffU32;
using concord::formats::TiffChange;
using concord::formats::TiffDirectory;
using concord::formats::TiffDirectoryId;
using concord::formats::TiffEditPlan;
using concord::formats::TiffEntry;
using concord::formats::TiffRole;
using concord::formats::TiffSizeLimit;
using concord::formats::TiffWalk;
using concord::formats::WalkTiff;
using concord::formats::tiff_edit_checks::Bytes;
using concord::formats::tiff_edit_checks::Content;
using concord::formats::tiff_edit_checks::Directories;
using concord::formats::tiff_edit_checks::Directory;
using concord::formats::tiff_edit_checks::ExpectSameDirectories;
using concord::formats::tiff_edit_checks::ExpectSoundEdit;
using concord::formats::tiff_edit_checks::ReadDirectories;
using concord::formats::tiff_edit_checks::SetShort;
using concord::formats::tiff_edit_checks::SetText;
using concord::formats::tiff_edit_checks::Text;
using concord::formats::tiff_edit_checks::U16;
using concord::formats::tiff_edit_checks::U32;
using Id = TiffDirectoryId;

constexpr uint16_t kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7;
constexpr uint16_t kExifPointer = 0x8769, kGpsPointer = 0x8825, kInteropPointer = 0xA005;
constexpr uint16_t kOrientation = 0x0112, kCopyright = 0x8298, kDescription = 0x010E;
constexpr uint16_t kRating = 0x4746, kMakerNote = 0x927C;

// ---------------------------------------------------------------------------
// Values and blocks, byte by byte.

struct Item {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  Bytes value;  // count items; more than four bytes go after the directory
};

Item Ascii(uint16_t tag, const std::string& text) {
  const Bytes value = Text(text);
  return {tag, kAscii, static_cast<uint32_t>(value.size()), value};
}
Item Short(uint16_t tag, uint16_t value, bool be) { return {tag, kShort, 1, U16({value}, be)}; }
Item Long(uint16_t tag, uint32_t value, bool be) { return {tag, kLong, 1, U32({value}, be)}; }
Item Rational(uint16_t tag, uint32_t n, uint32_t d, bool be) {
  return {tag, kRational, 1, U32({n, d}, be)};
}
Item Undefined(uint16_t tag, const Bytes& value) {
  return {tag, kUndefined, static_cast<uint32_t>(value.size()), value};
}

class BlockWriter {
 public:
  explicit BlockWriter(bool be) : be_(be) {
    bytes_ = be ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8} : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
  }
  bool be() const { return be_; }
  const Bytes& bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  void Pad() {
    if (bytes_.size() % 2) bytes_.push_back(0);
  }
  size_t Raw(const Bytes& raw) {
    const size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return at;
  }
  void Put32(size_t at, uint32_t value) { PutTiffU32(bytes_.data() + at, value, be_); }
  void Put16(size_t at, uint16_t value) { PutTiffU16(bytes_.data() + at, value, be_); }
  // A directory at the next even offset, in the order given, its values of
  // more than four bytes right after it.
  size_t Directory(const std::vector<Item>& items, uint32_t next = 0) {
    Pad();
    const size_t at = bytes_.size();
    bytes_.resize(at + 2 + 12 * items.size() + 4, 0);
    Put16(at, static_cast<uint16_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
      const size_t e = Entry(at, i);
      Put16(e, items[i].tag);
      Put16(e + 2, items[i].type);
      Put32(e + 4, items[i].count);
      if (items[i].value.size() <= 4) {
        std::copy(items[i].value.begin(), items[i].value.end(), bytes_.begin() + e + 8);
      } else {
        Pad();
        Put32(e + 8, static_cast<uint32_t>(Raw(items[i].value)));
      }
    }
    Put32(at + 2 + 12 * items.size(), next);
    return at;
  }
  static size_t Entry(size_t directory, size_t index) { return directory + 2 + 12 * index; }

 private:
  bool be_;
  Bytes bytes_;
};

// A small maker note shaped as a directory of one entry whose value lies
// at an absolute position in the block, outside the maker note; `data_at`
// is patched in when the data is placed.
Bytes MakerNote(bool be) {
  Bytes note(2 + 12 + 4 + 6, 0);
  PutTiffU16(note.data(), 1, be);
  PutTiffU16(note.data() + 2, 0x0001, be);
  PutTiffU16(note.data() + 4, kAscii, be);
  PutTiffU32(note.data() + 6, 8, be);
  std::copy_n("LENS-24", 6, note.begin() + 18);
  return note;
}

struct Shape {
  bool exif = true;
  bool interop = true;
  bool gps = true;
  bool ifd1 = true;
  // The data the maker note points at is the block's last bytes.
  bool maker_data_last = false;
};

// A camera's Exif block: IFD0, Exif (with a maker note), interoperability,
// GPS, IFD1 and its thumbnail, in a camera's order.
Bytes CameraBlock(bool be, Shape shape = {}) {
  BlockWriter w(be);
  std::vector<Item> ifd0 = {Ascii(0x010F, "Camera Maker"), Ascii(0x0110, "Model 1"),
                            Short(kOrientation, 1, be), Rational(0x011A, 72, 1, be),
                            Ascii(kCopyright, "Old copyright")};
  if (shape.exif) ifd0.push_back(Long(kExifPointer, 0, be));
  if (shape.gps) ifd0.push_back(Long(kGpsPointer, 0, be));
  const size_t at0 = w.Directory(ifd0);
  size_t pointer = ifd0.size() - (shape.exif ? 1 : 0) - (shape.gps ? 1 : 0);
  size_t maker_entry = 0;
  size_t maker_at = 0;
  if (shape.exif) {
    std::vector<Item> exif = {Rational(0x829A, 1, 100, be), Ascii(0x9003, "2020:01:02 03:04:05"),
                              Undefined(kMakerNote, MakerNote(be))};
    if (shape.interop) exif.push_back(Long(kInteropPointer, 0, be));
    const size_t exif_at = w.Directory(exif);
    w.Put32(BlockWriter::Entry(at0, pointer++) + 8, static_cast<uint32_t>(exif_at));
    maker_entry = BlockWriter::Entry(exif_at, 2);
    maker_at = concord::formats::TiffU32(w.bytes().data() + maker_entry + 8, be);
    if (!shape.maker_data_last) {
      w.Pad();
      w.Put32(maker_at + 10, static_cast<uint32_t>(w.Raw(Text("MNDATA!"))));
    }
    if (shape.interop) {
      const size_t interop_at =
          w.Directory({Ascii(0x0001, "R98"), Undefined(0x0002, {'0', '1', '0', '0'})});
      w.Put32(BlockWriter::Entry(exif_at, 3) + 8, static_cast<uint32_t>(interop_at));
    }
  }
  if (shape.gps) {
    const size_t gps_at = w.Directory({{0x0000, 1, 4, {2, 3, 0, 0}},
                                       Ascii(0x0001, "N"),
                                       {0x0002, kRational, 3, U32({48, 1, 51, 1, 30, 1}, be)}});
    w.Put32(BlockWriter::Entry(at0, pointer) + 8, static_cast<uint32_t>(gps_at));
  }
  if (shape.ifd1) {
    const size_t ifd1_at =
        w.Directory({Short(0x0103, 6, be), Long(0x0201, 0, be), Long(0x0202, 20, be)});
    w.Put32(at0 + 2 + 12 * ifd0.size(), static_cast<uint32_t>(ifd1_at));
    w.Pad();
    Bytes thumb = {0xFF, 0xD8, 0xFF, 0xDB};
    thumb.resize(18, 0x11);
    thumb.push_back(0xFF);
    thumb.push_back(0xD9);
    w.Put32(BlockWriter::Entry(ifd1_at, 1) + 8, static_cast<uint32_t>(w.Raw(thumb)));
  }
  if (shape.exif && shape.maker_data_last) {
    w.Pad();
    w.Put32(maker_at + 10, static_cast<uint32_t>(w.Raw(Text("MNDATA!"))));
  }
  return w.bytes();
}

// ---------------------------------------------------------------------------
// Edits that succeed.

enum class Grows { kNo, kYes };

struct EditCase {
  const char* name;
  std::function<Bytes(bool be)> block;
  std::function<std::vector<TiffChange>(bool be)> changes;
  Grows grows;
  int patches;  // how many fields are patched
};

Bytes Camera(bool be) { return CameraBlock(be); }

const EditCase kEditCases[] = {
    {"InlineValueInPlace", Camera,
     [](bool be) { return std::vector{SetShort(Id::kIfd0, kOrientation, 6, be)}; }, Grows::kNo, 1},
    {"ShorterTextInline", Camera,
     [](bool) { return std::vector{SetText(Id::kIfd0, kCopyright, "ab")}; }, Grows::kNo, 1},
    {"OutOfLineValueAppended", Camera,
     [](bool) { return std::vector{SetText(Id::kIfd0, kCopyright, "A much longer copyright")}; },
     Grows::kYes, 1},
    {"SameValueWritesNothing", Camera,
     [](bool be) {
       return std::vector{SetText(Id::kIfd0, kCopyright, "Old copyright"),
                          SetShort(Id::kIfd0, kOrientation, 1, be)};
     },
     Grows::kNo, 0},
    {"ExifValueInPlace", Camera,
     [](bool) { return std::vector{SetText(Id::kExif, 0x9003, "2021:05:06 07:08:09")}; },
     Grows::kYes, 1},
    // IFD0 gains an entry: written anew, the header's first offset patched.
    {"EntryAdded", Camera, [](bool be) { return std::vector{SetShort(Id::kIfd0, kRating, 4, be)}; },
     Grows::kYes, 1},
    {"EntryRemoved", Camera,
     [](bool) { return std::vector{TiffChange::Remove(Id::kIfd0, kOrientation)}; }, Grows::kYes, 1},
    // Exif gains an entry: the pointer in IFD0 is patched, IFD0 stays.
    {"ExifEntryAdded", Camera,
     [](bool be) { return std::vector{SetShort(Id::kExif, 0x8827, 200, be)}; }, Grows::kYes, 1},
    {"InteropEntryAdded", Camera,
     [](bool) { return std::vector{SetText(Id::kInterop, 0x1000, "Maker")}; }, Grows::kYes, 1},
    {"GpsEntryRemoved", Camera,
     [](bool) { return std::vector{TiffChange::Remove(Id::kGps, 0x0001)}; }, Grows::kYes, 1},
    // A tag removed and another added in one directory: same count, but
    // written anew so that its entries stay in tag order.
    {"EntrySwapped", Camera,
     [](bool be) {
       return std::vector{TiffChange::Remove(Id::kIfd0, kOrientation),
                          SetShort(Id::kIfd0, kRating, 3, be)};
     },
     Grows::kYes, 1},
    {"RemovingAnAbsentTag", Camera,
     [](bool) { return std::vector{TiffChange::Remove(Id::kIfd0, 0x1234)}; }, Grows::kNo, 0},
    {"GpsCreated", [](bool be) { return CameraBlock(be, {.gps = false}); },
     [](bool) { return std::vector{SetText(Id::kGps, 0x0001, "S")}; }, Grows::kYes, 1},
    {"InteropCreated", [](bool be) { return CameraBlock(be, {.interop = false}); },
     [](bool) { return std::vector{SetText(Id::kInterop, 0x0001, "R03")}; }, Grows::kYes, 1},
    {"ExifAndInteropCreated",
     [](bool be) { return CameraBlock(be, {.exif = false, .gps = false}); },
     [](bool) { return std::vector{SetText(Id::kInterop, 0x0001, "R98")}; }, Grows::kYes, 1},
    {"ExifCreatedBesideGps", [](bool be) { return CameraBlock(be, {.exif = false}); },
     [](bool be) { return std::vector{SetShort(Id::kExif, 0x8827, 100, be)}; }, Grows::kYes, 1},
    // IFD1 is carried by IFD0's new copy; its thumbnail stays put.
    {"Ifd1KeptWhenIfd0Moves", Camera,
     [](bool be) {
       return std::vector{SetShort(Id::kIfd0, kRating, 5, be),
                          SetText(Id::kIfd0, kDescription, "A new description")};
     },
     Grows::kYes, 1},
    // IFD1 moves: IFD0's next field is patched.
    {"Ifd1EntryAdded", Camera,
     [](bool be) { return std::vector{SetShort(Id::kIfd1, 0x0112, 1, be)}; }, Grows::kYes, 1},
    {"Ifd1Created", [](bool be) { return CameraBlock(be, {.ifd1 = false}); },
     [](bool be) { return std::vector{SetShort(Id::kIfd1, 0x0103, 6, be)}; }, Grows::kYes, 1},
    // Both move: IFD0's new copy points at IFD1's.
    {"Ifd0AndIfd1Move", Camera,
     [](bool be) {
       return std::vector{SetShort(Id::kIfd0, kRating, 1, be), SetShort(Id::kIfd1, 0x0112, 1, be)};
     },
     Grows::kYes, 1},
    {"GpsRemovedWithItsPointer", Camera,
     [](bool) { return std::vector{TiffChange::Remove(Id::kIfd0, kGpsPointer)}; }, Grows::kYes, 1},
    {"ExifRemovedWithInterop", Camera,
     [](bool) { return std::vector{TiffChange::Remove(Id::kIfd0, kExifPointer)}; }, Grows::kYes, 1},
    {"GpsEmptiedIsRemoved", Camera,
     [](bool) {
       return std::vector{TiffChange::Remove(Id::kGps, 0x0000), TiffChange::Remove(Id::kGps, 1),
                          TiffChange::Remove(Id::kGps, 2)};
     },
     Grows::kYes, 1},
    {"Ifd1EmptiedIsRemoved", Camera,
     [](bool) {
       return std::vector{TiffChange::Remove(Id::kIfd1, 0x0103),
                          TiffChange::Remove(Id::kIfd1, 0x0201),
                          TiffChange::Remove(Id::kIfd1, 0x0202)};
     },
     Grows::kNo, 1},
    // An odd-sized block (a byte no entry names at its end): the new bytes
    // start after a byte of padding.
    {"OddSizedBlock",
     [](bool be) {
       Bytes block = CameraBlock(be);
       block.push_back(0xAA);
       return block;
     },
     [](bool be) { return std::vector{SetShort(Id::kIfd0, kRating, 1, be)}; }, Grows::kYes, 1},
    {"ManyAtOnce", Camera,
     [](bool be) {
       return std::vector{SetShort(Id::kIfd0, kRating, 5, be),
                          SetText(Id::kIfd0, kCopyright, "Someone else"),
                          SetText(Id::kExif, 0x9003, "2022:01:01 00:00:00"),
                          SetText(Id::kGps, 0x0001, "S"),
                          SetShort(Id::kInterop, 0x1001, 16, be),
                          SetShort(Id::kIfd1, 0x0128, 2, be)};
     },
     Grows::kYes, -1},
};

class TiffEditCase : public testing::TestWithParam<std::tuple<EditCase, bool>> {};

TEST_P(TiffEditCase, KeepsWhatItDoesNotOwn) {
  const auto& [edit, be] = GetParam();
  const Bytes original = edit.block(be);
  const std::vector<TiffChange> changes = edit.changes(be);
  TiffEditPlan plan;
  std::string error;
  ASSERT_TRUE(PlanTiffEdit(MemoryByteSource(original), changes, {}, &plan, &error)) << error;
  EXPECT_EQ(plan.big_endian, be);
  EXPECT_EQ(plan.kept_size, original.size());  // the original ends in live data
  EXPECT_EQ(!plan.appended.empty(), edit.grows == Grows::kYes);
  if (edit.patches >= 0) {
    EXPECT_EQ(static_cast<int>(plan.patches.size()), edit.patches);
  }
  Bytes result;
  ExpectSoundEdit(original, changes, plan, &result);
}

INSTANTIATE_TEST_SUITE_P(Blocks, TiffEditCase,
                         testing::Combine(testing::ValuesIn(kEditCases), testing::Bool()),
                         [](const testing::TestParamInfo<TiffEditCase::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "BigEndian" : "LittleEndian");
                         });

// ---------------------------------------------------------------------------
// A block made from nothing, in both byte orders.

TEST(TiffEditNewBlock, BuildsEveryDirectoryAskedFor) {
  for (const bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    const std::vector<TiffChange> changes = {
        SetText(Id::kIfd0, kCopyright, "Me"),
        SetShort(Id::kIfd0, kRating, 3, be),
        SetText(Id::kIfd0, kDescription, "Long enough to be out of line"),
        SetText(Id::kExif, 0x9003, "2020:01:01 00:00:00"),
        SetText(Id::kGps, 0x0001, "N"),
        SetText(Id::kInterop, 0x0001, "R98"),
        SetShort(Id::kIfd1, 0x0103, 6, be)};
    TiffEditPlan plan;
    std::string error;
    ASSERT_TRUE(PlanNewTiffBlock(be, changes, kJpegExifLimit, &plan, &error)) << error;
    EXPECT_EQ(plan.original_size, 0u);
    EXPECT_TRUE(plan.patches.empty());
    Bytes block;
    ASSERT_TRUE(ApplyTiffEdit({}, plan, &block, &error)) << error;
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(block[0], be ? 'M' : 'I');
    Directories want;
    want[0] = Directory{{kCopyright, {kAscii, 3, Text("Me")}},
                        {kRating, {kShort, 1, U16({3}, be)}},
                        {kDescription, {kAscii, 30, Text("Long enough to be out of line")}},
                        {kExifPointer, {kLong, 1, {}}},
                        {kGpsPointer, {kLong, 1, {}}}};
    want[1] = Directory{{0x9003, {kAscii, 20, Text("2020:01:01 00:00:00")}},
                        {kInteropPointer, {kLong, 1, {}}}};
    want[2] = Directory{{0x0001, {kAscii, 2, Text("N")}}};
    want[3] = Directory{{0x0001, {kAscii, 4, Text("R98")}}};
    want[4] = Directory{{0x0103, {kShort, 1, U16({6}, be)}}};
    ExpectSameDirectories(ReadDirectories(block), want);
    // And an edit of it works like an edit of any block.
    TiffEditPlan again;
    const std::vector<TiffChange> more = {SetShort(Id::kIfd0, kOrientation, 1, be)};
    ASSERT_TRUE(PlanTiffEdit(MemoryByteSource(block), more, {}, &again, &error)) << error;
    Bytes edited;
    ExpectSoundEdit(block, more, again, &edited);
  }
}

// ---------------------------------------------------------------------------
// Refusals: the plan is left as it was.

struct RefusalCase {
  const char* name;
  std::function<Bytes(bool be)> block;
  std::function<std::vector<TiffChange>(bool be)> changes;
  const char* error;  // a part of the message
};

// IFD0 with three entries declared as ten: the block ends within it.
Bytes CutShortIfd0(bool be) {
  BlockWriter w(be);
  const size_t at =
      w.Directory({Short(kOrientation, 1, be), Short(0x0128, 2, be), Short(0x0213, 1, be)});
  w.Put16(at, 10);
  return w.bytes();
}

// A loop: IFD1's next directory is IFD1 itself.
Bytes Ifd1Loop(bool be) {
  BlockWriter w(be);
  const size_t at0 = w.Directory({Short(kOrientation, 1, be)});
  const size_t at1 = w.Directory({Short(0x0103, 6, be)});
  w.Put32(at0 + 14, static_cast<uint32_t>(at1));
  w.Put32(at1 + 14, static_cast<uint32_t>(at1));
  return w.bytes();
}

// A loop through IFD0: its next directory is itself.
Bytes Ifd0Loop(bool be) {
  BlockWriter w(be);
  const size_t at0 = w.Directory({Short(kOrientation, 1, be)});
  w.Put32(at0 + 14, static_cast<uint32_t>(at0));
  return w.bytes();
}

// The Exif pointer leads past the block's end, or back into IFD0.
Bytes ExifPointerTo(bool be, uint32_t target) {
  BlockWriter w(be);
  const size_t at0 = w.Directory({Short(kOrientation, 1, be), Long(kExifPointer, target, be)});
  if (target == 0) w.Put32(BlockWriter::Entry(at0, 1) + 8, static_cast<uint32_t>(at0));
  return w.bytes();
}

// The Copyright's value lies over the Orientation entry.
Bytes ValueOverEntry(bool be) {
  BlockWriter w(be);
  const size_t at0 = w.Directory(
      {Short(kOrientation, 1, be), Rational(0x011A, 72, 1, be), Ascii(kCopyright, "Old text")});
  w.Put32(BlockWriter::Entry(at0, 2) + 4, 12);
  w.Put32(BlockWriter::Entry(at0, 2) + 8, static_cast<uint32_t>(BlockWriter::Entry(at0, 0)));
  return w.bytes();
}

// The Exif pointer as two LONGs (the walk follows the first).
Bytes ExifPointerOfTwo(bool be) {
  BlockWriter w(be);
  const size_t at0 =
      w.Directory({Short(kOrientation, 1, be), {kExifPointer, kLong, 2, U32({0, 0}, be)}});
  const size_t exif = w.Directory({Short(0x8827, 100, be)});
  w.Put32(concord::formats::TiffU32(w.bytes().data() + BlockWriter::Entry(at0, 1) + 8, be),
          static_cast<uint32_t>(exif));
  return w.bytes();
}

// A maker note whose whole value lies outside the block.
Bytes MakerNoteOutside(bool be) {
  BlockWriter w(be);
  const size_t at0 = w.Directory({Short(kOrientation, 1, be), Long(kExifPointer, 0, be)});
  const size_t exif = w.Directory({Undefined(kMakerNote, Bytes(40, 7))});
  w.Put32(BlockWriter::Entry(at0, 1) + 8, static_cast<uint32_t>(exif));
  w.Put32(BlockWriter::Entry(exif, 0) + 8, 0x00FFFFF0);
  return w.bytes();
}

const RefusalCase kRefusalCases[] = {
    {"NotTiff", [](bool) { return Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}; },
     [](bool be) { return std::vector{SetShort(Id::kIfd0, kRating, 1, be)}; }, "not a TIFF"},
    {"CutShortDirectory", CutShortIfd0,
     [](bool be) { return std::vector{SetShort(Id::kIfd0, kOrientation, 3, be)}; }, "cut short"},
    {"LoopInIfd1", Ifd1Loop,
     [](bool be) { return std::vector{SetShort(Id::kIfd1, 0x0103, 1, be)}; }, "two places"},
    {"LoopThroughIfd0", Ifd0Loop,
     [](bool be) { return std::vector{SetShort(Id::kIfd0, kRating, 1, be)}; }, "two places"},
    {"ExifOutsideBlock", [](bool be) { return ExifPointerTo(be, 0x7FFFFFF0); },
     [](bool be) { return std::vector{SetShort(Id::kExif, 0x8827, 1, be)}; }, "outside the block"},
    {"ExifIntoIfd0", [](bool be) { return ExifPointerTo(be, 0); },
     [](bool be) { return std::vector{SetShort(Id::kIfd0, kRating, 1, be)}; }, "two places"},
    {"ExifIntoIfd0ChangingExif", [](bool be) { return ExifPointerTo(be, 0); },
     [](bool be) { return std::vector{SetShort(Id::kExif, 0x8827, 1, be)}; }, "cannot change"},
    {"PointerNotASingleOffset", ExifPointerOfTwo,
     [](bool be) { return std::vector{SetShort(Id::kExif, 0x8832, 100, be)}; },
     "not a single offset"},
    {"PatchOverAValue", ValueOverEntry,
     [](bool be) { return std::vector{SetShort(Id::kIfd0, kOrientation, 8, be)}; },
     "shares those bytes"},
    {"WrongValueSize", Camera,
     [](bool) {
       return std::vector{TiffChange::Set(Id::kIfd0, kRating, kShort, 2, {1, 0})};
     },
     "holds 2 bytes"},
    {"UnknownType", Camera,
     [](bool) {
       return std::vector{TiffChange::Set(Id::kIfd0, kRating, 13, 1, {1, 0, 0, 0})};
     },
     "type 13"},
    {"SettingAPointer", Camera,
     [](bool be) {
       return std::vector{TiffChange::Set(Id::kIfd0, kExifPointer, kLong, 1, U32({8}, be))};
     },
     "places itself"},
    {"SettingStripOffsets", Camera,
     [](bool be) {
       return std::vector{TiffChange::Set(Id::kIfd0, 0x0111, kLong, 1, U32({8}, be))};
     },
     "does not place"},
    {"TwoChangesToOneTag", Camera,
     [](bool be) {
       return std::vector{SetShort(Id::kIfd0, kRating, 1, be), SetShort(Id::kIfd0, kRating, 2, be)};
     },
     "two changes"},
    {"ChangingARemovedDirectory", Camera,
     [](bool) {
       return std::vector{SetText(Id::kGps, 0x0001, "S"),
                          TiffChange::Remove(Id::kIfd0, kGpsPointer)};
     },
     "both removes"},
    {"PastTheJpegSegment", Camera,
     [](bool) {
       return std::vector{TiffChange::Set(Id::kIfd0, 0xC4A5, kUndefined, 70000, Bytes(70000, 1))};
     },
     "past the 64 KB a JPEG segment holds"},
};

class TiffEditRefusal : public testing::TestWithParam<std::tuple<RefusalCase, bool>> {};

TEST_P(TiffEditRefusal, LeavesThePlanAlone) {
  const auto& [refusal, be] = GetParam();
  const Bytes original = refusal.block(be);
  TiffEditPlan plan;
  plan.appended = {1, 2, 3};
  plan.size = 99;
  std::string error;
  EXPECT_FALSE(
      PlanTiffEdit(MemoryByteSource(original), refusal.changes(be), kJpegExifLimit, &plan, &error));
  EXPECT_NE(error.find(refusal.error), std::string::npos) << error;
  EXPECT_EQ(plan.appended, (Bytes{1, 2, 3}));
  EXPECT_EQ(plan.size, 99u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, TiffEditRefusal,
                         testing::Combine(testing::ValuesIn(kRefusalCases), testing::Bool()),
                         [](const testing::TestParamInfo<TiffEditRefusal::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "BigEndian" : "LittleEndian");
                         });

// Bad parts no change needs are carried exactly as they were.
TEST(TiffEditMalformed, KeepsBadPartsNoChangeNeeds) {
  struct Kept {
    const char* name;
    std::function<Bytes(bool)> block;
    std::function<std::vector<TiffChange>(bool)> changes;
  };
  const Kept cases[] = {
      {"LoopInIfd1", Ifd1Loop,
       [](bool be) { return std::vector{SetShort(Id::kIfd0, kRating, 1, be)}; }},
      {"ExifOutsideBlock", [](bool be) { return ExifPointerTo(be, 0x7FFFFFF0); },
       [](bool be) { return std::vector{SetShort(Id::kIfd0, kRating, 1, be)}; }},
      {"MakerNoteOutside", MakerNoteOutside,
       [](bool be) { return std::vector{SetShort(Id::kExif, 0x8827, 1, be)}; }},
      {"CutShortDirectoryUntouched", CutShortIfd0, [](bool) { return std::vector<TiffChange>{}; }},
      {"PointerOfTwoToADirectoryThatStays", ExifPointerOfTwo,
       [](bool be) { return std::vector{SetShort(Id::kExif, 0x8827, 200, be)}; }},
      {"PatchBesideAValue", ValueOverEntry,
       [](bool be) {
         return std::vector{TiffChange::Set(Id::kIfd0, 0x011A, kRational, 1, U32({300, 1}, be))};
       }},
  };
  for (const Kept& kept : cases) {
    for (const bool be : {false, true}) {
      SCOPED_TRACE(std::string(kept.name) + (be ? " big-endian" : " little-endian"));
      const Bytes original = kept.block(be);
      const auto changes = kept.changes(be);
      TiffEditPlan plan;
      std::string error;
      ASSERT_TRUE(PlanTiffEdit(MemoryByteSource(original), changes, {}, &plan, &error)) << error;
      Bytes result;
      ExpectSoundEdit(original, changes, plan, &result);
    }
  }
}

// The limit, at the size the edit needs and one byte below it.
TEST(TiffEditLimit, RefusesOneBytePast) {
  const Bytes original = CameraBlock(false);
  const std::vector<TiffChange> changes = {SetText(Id::kIfd0, kDescription, "Some description")};
  TiffEditPlan plan;
  std::string error;
  ASSERT_TRUE(PlanTiffEdit(MemoryByteSource(original), changes, {}, &plan, &error)) << error;
  const TiffSizeLimit fits{plan.size, "the Exif block", "the room left"};
  TiffEditPlan exact;
  EXPECT_TRUE(PlanTiffEdit(MemoryByteSource(original), changes, fits, &exact, &error)) << error;
  const TiffSizeLimit short_by_one{plan.size - 1, "the Exif block", "the room left"};
  EXPECT_FALSE(PlanTiffEdit(MemoryByteSource(original), changes, short_by_one, &exact, &error));
  EXPECT_EQ(error, "the Exif block would grow to " + std::to_string(plan.size) +
                       " bytes, past the room left");
}

// TIFF's offsets are 32 bits: a file whose new bytes would start past 4 GiB
// cannot be edited by appending.
TEST(TiffEditLimit, RefusesAResultPastFourGiB) {
  BlockWriter w(false);
  w.Directory({Short(kOrientation, 1, false), Ascii(kCopyright, "Old copyright")});
  const Bytes head = w.bytes();
  for (const uint64_t size : {uint64_t{0xFFFFFFF0}, uint64_t{0x100000010}}) {
    const MemoryByteSource huge(head, size);
    TiffEditPlan plan;
    std::string error;
    EXPECT_FALSE(
        PlanTiffEdit(huge, std::vector{SetShort(Id::kIfd0, kRating, 1, false)}, {}, &plan, &error));
    EXPECT_NE(error.find("4 GiB"), std::string::npos) << error;
    // A change that fits its entry needs no room.
    EXPECT_TRUE(PlanTiffEdit(huge, std::vector{SetShort(Id::kIfd0, kOrientation, 3, false)}, {},
                             &plan, &error))
        << error;
    EXPECT_EQ(plan.size, size);
  }
}

// ---------------------------------------------------------------------------
// Editing the same block again and again.

TEST(TiffEditRepeated, DoesNotGrowWithoutBound) {
  struct Round {
    const char* name;
    std::function<std::vector<TiffChange>(int round, bool be)> changes;
  };
  const Round rounds[] = {
      // Texts of three lengths in turn: the block's size repeats.
      {"LongerTextsEachTime",
       [](int round, bool be) {
         const char letter = static_cast<char>('a' + round % 26);
         return std::vector{
             SetText(Id::kIfd0, kCopyright, "Copyright " + std::string(round % 3 + 5, letter)),
             SetText(Id::kIfd0, kDescription, "Description " + std::string(round % 3 + 9, letter)),
             SetShort(Id::kIfd0, kRating, static_cast<uint16_t>(round % 6), be)};
       }},
      {"RatingAddedAndRemoved",
       [](int round, bool be) {
         return round % 2 ? std::vector{TiffChange::Remove(Id::kIfd0, kRating)}
                          : std::vector{SetShort(Id::kIfd0, kRating, 2, be)};
       }},
      {"ExifAndGpsEachTime",
       [](int round, bool be) {
         return std::vector{
             SetText(Id::kExif, 0x9003, "2020:01:01 00:00:0" + std::to_string(round % 10)),
             SetShort(Id::kExif, 0x8827, static_cast<uint16_t>(round), be),
             SetText(Id::kGps, 0x0001, round % 2 ? "N" : "S")};
       }},
  };
  for (const Round& round : rounds) {
    for (const bool be : {false, true}) {
      for (const bool maker_data_last : {false, true}) {
        SCOPED_TRACE(std::string(round.name) + (be ? " big-endian" : " little-endian") +
                     (maker_data_last ? ", maker note data last" : ""));
        const Bytes first = CameraBlock(be, {.maker_data_last = maker_data_last});
        std::vector<bool> in_first_directories(first.size(), false);
        {
          TiffWalk walk;
          std::string error;
          ASSERT_TRUE(WalkTiff(MemoryByteSource(first), &walk, &error)) << error;
          for (const TiffDirectory& d : walk.directories)
            for (uint64_t b = d.offset; b < d.offset + d.size; ++b) in_first_directories[b] = true;
          in_first_directories[4] = in_first_directories[5] = in_first_directories[6] =
              in_first_directories[7] = true;
        }
        Bytes block = first;
        std::vector<uint64_t> sizes;
        for (int i = 0; i < 24; ++i) {
          const auto changes = round.changes(i, be);
          TiffEditPlan plan;
          std::string error;
          ASSERT_TRUE(PlanTiffEdit(MemoryByteSource(block), changes, kJpegExifLimit, &plan, &error))
              << error;
          Bytes next;
          ExpectSoundEdit(block, changes, plan, &next);
          if (testing::Test::HasFatalFailure()) return;
          // Nothing of the first block is ever reused: its last bytes are
          // live (the thumbnail, or the maker note's data). Its bytes
          // change only in the fields of its directories.
          EXPECT_GE(plan.kept_size, first.size());
          for (size_t b = 0; b < first.size(); ++b) {
            if (!in_first_directories[b]) {
              ASSERT_EQ(next[b], first[b]) << "byte " << b;
            }
          }
          block = std::move(next);
          sizes.push_back(block.size());
        }
        // After the first few edits the block stays within the size it
        // reached then.
        const uint64_t settled = *std::max_element(sizes.begin(), sizes.begin() + 4);
        for (size_t i = 4; i < sizes.size(); ++i) EXPECT_LE(sizes[i], settled) << "edit " << i;
      }
    }
  }
}

// The maker note's data outside its range, last in the block, is kept
// even when the bytes before it die: a tail is reused only when every byte
// of it is accounted for.
TEST(TiffEditRepeated, NeverReusesDataOnlyAMakerNoteReaches) {
  for (const bool be : {false, true}) {
    const Bytes first = CameraBlock(be, {.maker_data_last = true});
    const Bytes data = Text("MNDATA!");
    const auto at = std::search(first.begin(), first.end(), data.begin(), data.end());
    ASSERT_NE(at, first.end());
    const size_t data_at = static_cast<size_t>(at - first.begin());
    Bytes block = first;
    for (int i = 0; i < 6; ++i) {
      const std::vector<TiffChange> changes = {
          SetText(Id::kExif, 0x9003, "2020:01:01 00:00:0" + std::to_string(i)),
          SetShort(Id::kExif, 0x8827, static_cast<uint16_t>(100 + i), be)};
      TiffEditPlan plan;
      std::string error;
      ASSERT_TRUE(PlanTiffEdit(MemoryByteSource(block), changes, {}, &plan, &error)) << error;
      EXPECT_GE(plan.kept_size, data_at + data.size());
      Bytes next;
      ExpectSoundEdit(block, changes, plan, &next);
      block = std::move(next);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin() + data_at));
    }
  }
}

}  // namespace

// Corrupt blocks (a few bytes of a camera block changed, by a fixed
// sequence): each edit is refused with an error or gives a block that
// walks, keeps every byte of the original outside its patches, and holds
// the values written. Nothing crashes or reads out of bounds.
TEST(TiffEditMalformed, CorruptBlocksAreRefusedOrEditedSoundly) {
  uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  int edited = 0;
  for (int round = 0; round < 3000; ++round) {
    const bool be = round % 2 == 1;
    Bytes block = CameraBlock(be, {.maker_data_last = round % 3 == 0});
    const int flips = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < flips; ++i) block[next() % block.size()] ^= 1u << (next() % 8);
    const std::vector<TiffChange> changes = {SetText(Id::kIfd0, kCopyright, "Corrupt, edited"),
                                             SetShort(Id::kIfd0, kRating, 2, be),
                                             SetText(Id::kExif, 0x9003, "2000:01:01 00:00:00")};
    TiffEditPlan plan;
    std::string error;
    if (!PlanTiffEdit(MemoryByteSource(block), changes, kJpegExifLimit, &plan, &error)) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    ++edited;
    Bytes result;
    ASSERT_TRUE(ApplyTiffEdit(block, plan, &result, &error)) << error;
    std::vector<bool> patched(block.size(), false);
    for (const auto& patch : plan.patches)
      for (uint64_t b = patch.offset; b < patch.offset + patch.bytes.size(); ++b) patched[b] = true;
    for (uint64_t b = 0; b < plan.kept_size; ++b) {
      if (!patched[b]) {
        ASSERT_EQ(result[b], block[b]) << "round " << round << ", byte " << b;
      }
    }
    // A corrupt directory may hold a tag twice: the value read is the
    // first entry's, as a reader finds it.
    TiffWalk walk;
    ASSERT_TRUE(WalkTiff(MemoryByteSource(result), &walk, &error)) << "round " << round;
    const auto value_of = [&](uint16_t tag) {
      const TiffEntry* entry = walk.directories[0].Find(tag);
      if (entry == nullptr || !entry->value_in_file) return Bytes{};
      return Bytes(result.begin() + static_cast<ptrdiff_t>(entry->value_at),
                   result.begin() + static_cast<ptrdiff_t>(entry->value_at + entry->value_size));
    };
    EXPECT_EQ(value_of(kCopyright), Text("Corrupt, edited")) << "round " << round;
    EXPECT_EQ(value_of(kRating), U16({2}, be)) << "round " << round;
  }
  // Most single flips land in values, which an edit carries as they are.
  EXPECT_GT(edited, 1000);
}

// ---------------------------------------------------------------------------
// A TIFF file on disk: read by ranges, its image data never read.

// Records every range read, over metadata in memory at the start of a file
// of `size` bytes.
class RecordingSource final : public concord::disk::ByteSource {
 public:
  RecordingSource(const Bytes& head, uint64_t size) : memory_(head, size) {}
  uint64_t Size() const override { return memory_.Size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* error) const override {
    reads_.push_back({offset, offset + out.size()});
    return memory_.ReadAt(offset, out, error);
  }
  const std::vector<std::pair<uint64_t, uint64_t>>& reads() const { return reads_; }

 private:
  MemoryByteSource memory_;
  mutable std::vector<std::pair<uint64_t, uint64_t>> reads_;
};

TEST(TiffEditFile, NeverReadsTheImageData) {
  constexpr uint64_t kStripSize = 60ull << 20;
  for (const bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    BlockWriter w(be);
    const size_t at0 = w.Directory(
        {Long(0x0100, 4096, be), Long(0x0101, 5120, be), Short(0x0102, 8, be), Short(0x0103, 1, be),
         Short(0x0106, 1, be), Long(0x0111, 0, be),
         Long(0x0117, static_cast<uint32_t>(kStripSize), be), Ascii(kCopyright, "Old copyright")});
    w.Pad();
    const uint64_t strip_at = w.Size();
    w.Put32(BlockWriter::Entry(at0, 5) + 8, static_cast<uint32_t>(strip_at));
    const RecordingSource source(w.bytes(), strip_at + kStripSize);
    const std::vector<TiffChange> changes = {SetShort(Id::kIfd0, kRating, 5, be),
                                             SetText(Id::kIfd0, kDescription, "A scan, edited")};
    TiffEditPlan plan;
    std::string error;
    ASSERT_TRUE(PlanTiffEdit(source, changes, {}, &plan, &error)) << error;
    for (const auto& [begin, end] : source.reads())
      EXPECT_LE(end, strip_at) << "read [" << begin << ", " << end << ") of the image data";
    EXPECT_EQ(plan.kept_size, strip_at + kStripSize);
    EXPECT_EQ(plan.appended_at, strip_at + kStripSize);

    // The new file copies the strip from the old one; only the header's
    // field is placed over the old bytes.
    const auto layout = concord::formats::TiffEditFileLayout(plan);
    uint64_t copied = 0;
    for (const auto& copy : layout.copies) {
      EXPECT_EQ(copy.from, copy.to);
      if (copy.from <= strip_at && copy.from + copy.length >= strip_at + kStripSize) ++copied;
    }
    EXPECT_EQ(copied, 1u);
    for (const auto& piece : layout.placed)
      EXPECT_TRUE(piece.to + piece.bytes.size() <= 8 || piece.to >= strip_at + kStripSize);
    EXPECT_EQ(layout.size, plan.size);

    // Read back through the layout, the new metadata walks without the
    // image data.
    const auto content = layout.Content();
    const concord::disk::NewFileSource result(content, source);
    TiffWalk walk;
    ASSERT_TRUE(WalkTiff(result, &walk, &error)) << error;
    EXPECT_EQ(walk.directories[0].offset, plan.appended_at);
    ASSERT_NE(walk.directories[0].Find(kRating), nullptr);
    ASSERT_NE(walk.directories[0].Find(0x0111), nullptr);
  }
}

// A TIFF file whose IFD0 follows its image data, as many writers lay it
// out: the old IFD0 is the file's last bytes and nothing reaches it once
// the edit has written IFD0 anew, so the new one takes its place instead
// of growing the file by a directory each time.
TEST(TiffEditFile, DirectoryLastInTheFileIsRewrittenInItsPlace) {
  for (const bool be : {false, true}) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    BlockWriter w(be);
    const size_t strip_at = w.Raw(Bytes(256, 0x80));
    const size_t at0 =
        w.Directory({Long(0x0100, 16, be), Long(0x0101, 16, be), Short(0x0102, 8, be),
                     Short(0x0103, 1, be), Short(0x0106, 1, be),
                     Long(0x0111, static_cast<uint32_t>(strip_at), be), Long(0x0117, 256, be)});
    w.Put32(4, static_cast<uint32_t>(at0));
    const Bytes original = w.bytes();
    const std::vector<TiffChange> changes = {SetShort(Id::kIfd0, kRating, 5, be)};
    TiffEditPlan plan;
    std::string error;
    ASSERT_TRUE(PlanTiffEdit(MemoryByteSource(original), changes, {}, &plan, &error)) << error;
    EXPECT_EQ(plan.kept_size, at0);
    EXPECT_EQ(plan.size, original.size() + 12);  // one entry more, nothing else
    Bytes result;
    ExpectSoundEdit(original, changes, plan, &result);
    EXPECT_TRUE(std::equal(result.begin() + static_cast<ptrdiff_t>(strip_at),
                           result.begin() + static_cast<ptrdiff_t>(strip_at + 256),
                           original.begin() + static_cast<ptrdiff_t>(strip_at)));
  }
}
