// SPDX-License-Identifier: MIT
#include "host/formats/tiff_skeleton.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "host/formats/tiff_tags.h"
#include "host/formats/tiff_walk.h"

namespace concord::formats {
namespace {

constexpr uint8_t kPlaceholderMark[4] = {'C', 'N', 'C', 'D'};
constexpr uint64_t kPlaceholderSize = 8;
// Unreferenced bytes between metadata are kept up to this much each, and
// this much in all; longer stretches are cut out like image data.
constexpr uint64_t kKeptGap = 256 * 1024;
constexpr uint64_t kKeptGapsInAll = 16 * 1024 * 1024;
constexpr uint32_t kNowhere = 0xFFFFFFFF;
constexpr uint16_t kLongType = 4;

// The entries exiv2 treats as image data, to be left on the disk: strips,
// tiles and a JPEG stream in every page and sub-image, but in the second
// page (the thumbnail) only tiles, and no tiles in the third and fourth
// (their data stays in the skeleton, as exiv2 reads it).
bool IsImageOffsets(const TiffDirectory& directory, uint16_t tag) {
  const bool strips_or_jpeg =
      tag == tiff_tag::kStripOffsets || tag == tiff_tag::kJpegInterchangeFormat;
  const bool tiles = tag == tiff_tag::kTileOffsets;
  if (directory.role == TiffRole::kSubImage) return strips_or_jpeg || tiles;
  if (directory.role != TiffRole::kPage) return false;
  if (directory.page == 0) return strips_or_jpeg || tiles;
  if (directory.page == 1) return tiles;
  return strips_or_jpeg;
}

// The thumbnail's strips or JPEG stream, which exiv2 holds as metadata.
bool IsThumbnailData(const TiffDirectory& directory, uint16_t tag) {
  return directory.role == TiffRole::kPage && directory.page == 1 &&
         (tag == tiff_tag::kStripOffsets || tag == tiff_tag::kJpegInterchangeFormat);
}

// Tags whose numbers are offsets of directories the walk followed.
bool IsDirectoryPointer(const TiffDirectory& directory, uint16_t tag) {
  if (directory.role == TiffRole::kPage && directory.page == 0)
    return tag == tiff_tag::kExifIfd || tag == tiff_tag::kGpsIfd || tag == tiff_tag::kSubIfds;
  if (directory.role == TiffRole::kPage && directory.page == 1) return tag == tiff_tag::kSubIfds;
  if (directory.role == TiffRole::kExif) return tag == tiff_tag::kInteroperabilityIfd;
  return false;
}

struct ImageEntry {
  const TiffDirectory* directory;
  const TiffEntry* offsets;
  const TiffEntry* counts;
  std::vector<uint32_t> offset_values;
  std::vector<uint32_t> count_values;
};

bool FindImageEntries(const disk::ByteSource& source, const TiffWalk& walk,
                      std::vector<ImageEntry>* entries, std::string* reason) {
  for (const TiffDirectory& directory : walk.directories) {
    for (const TiffEntry& entry : directory.entries) {
      if (!IsImageOffsets(directory, entry.tag) || entry.count == 0) continue;
      ImageEntry image{
          &directory, &entry, directory.Find(tiff_tag::CountsTagOf(entry.tag)), {}, {}};
      std::string why;
      if (image.counts == nullptr || image.counts->count != entry.count ||
          !ReadTiffNumbers(source, walk, entry, &image.offset_values, &why) ||
          !ReadTiffNumbers(source, walk, *image.counts, &image.count_values, &why)) {
        *reason = "the strip or tile offsets of a TIFF directory have no matching byte counts" +
                  (why.empty() ? std::string() : " (" + why + ")");
        return false;
      }
      entries->push_back(std::move(image));
    }
  }
  return true;
}

struct Island {
  uint64_t begin;  // in the file
  uint64_t end;
  uint64_t at;  // in the skeleton
};

// Where the kept stretches of the file lie in the skeleton.
class OffsetMap {
 public:
  explicit OffsetMap(std::vector<Island> islands) : islands_(std::move(islands)) {}
  const std::vector<Island>& islands() const { return islands_; }
  uint64_t size() const {
    return islands_.empty() ? 0 : islands_.back().at + Length(islands_.back());
  }
  std::optional<uint64_t> Map(uint64_t offset) const {
    auto it = std::upper_bound(islands_.begin(), islands_.end(), offset,
                               [](uint64_t value, const Island& i) { return value < i.begin; });
    if (it == islands_.begin()) return std::nullopt;
    --it;
    if (offset >= it->end) return std::nullopt;
    return it->at + (offset - it->begin);
  }

 private:
  static uint64_t Length(const Island& i) { return i.end - i.begin; }
  std::vector<Island> islands_;
};

struct Range {
  uint64_t begin;
  uint64_t end;
};

std::vector<Range> MergedRuns(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::vector<Range> runs;
  for (const Range& range : ranges) {
    if (range.end <= range.begin) continue;
    if (!runs.empty() && range.begin <= runs.back().end) {
      runs.back().end = std::max(runs.back().end, range.end);
    } else {
      runs.push_back(range);
    }
  }
  return runs;
}

bool ImageDataBetween(const std::vector<Range>& image_runs, uint64_t begin, uint64_t end) {
  auto it = std::lower_bound(image_runs.begin(), image_runs.end(), begin,
                             [](const Range& run, uint64_t value) { return run.end <= value; });
  return it != image_runs.end() && it->begin < end;
}

OffsetMap PlaceIslands(std::vector<Range> metadata, const std::vector<Range>& image_runs) {
  const std::vector<Range> runs = MergedRuns(std::move(metadata));
  std::vector<Island> islands;
  uint64_t kept_gaps = 0;
  for (const Range& run : runs) {
    if (!islands.empty()) {
      Island& last = islands.back();
      const uint64_t gap = run.begin - last.end;
      if (gap <= kKeptGap && kept_gaps + gap <= kKeptGapsInAll &&
          !ImageDataBetween(image_runs, last.end, run.begin)) {
        kept_gaps += gap;
        last.end = run.end;
        continue;
      }
      const uint64_t last_end = last.at + (last.end - last.begin);
      // The offset modulo 4 is kept, so values stay aligned as they were.
      islands.push_back({run.begin, run.end, last_end + ((run.begin - last_end) & 3)});
      continue;
    }
    islands.push_back({run.begin, run.end, run.begin});
  }
  return OffsetMap(std::move(islands));
}

class SkeletonWriter {
 public:
  SkeletonWriter(std::vector<uint8_t>* bytes, const OffsetMap& map, bool big_endian)
      : bytes_(*bytes), map_(map), big_endian_(big_endian) {}

  // Writes a number at the skeleton's place of a file offset.
  void PutAt(uint64_t file_offset, uint32_t value) {
    if (auto at = map_.Map(file_offset); at && *at + 4 <= bytes_.size())
      PutTiffU32(bytes_.data() + *at, value, big_endian_);
  }
  void PutShortAt(uint64_t file_offset, uint16_t value) {
    if (auto at = map_.Map(file_offset); at && *at + 2 <= bytes_.size())
      PutTiffU16(bytes_.data() + *at, value, big_endian_);
  }
  uint32_t Mapped(uint64_t file_offset) const {
    auto at = map_.Map(file_offset);
    return at ? static_cast<uint32_t>(*at) : kNowhere;
  }
  // Appends, aligned to 4 bytes; returns where.
  uint64_t Append(size_t size) {
    bytes_.resize((bytes_.size() + 3) / 4 * 4);
    const uint64_t at = bytes_.size();
    bytes_.resize(bytes_.size() + size, 0);
    return at;
  }
  void PutSkeleton(uint64_t at, uint32_t value) {
    PutTiffU32(bytes_.data() + at, value, big_endian_);
  }

 private:
  std::vector<uint8_t>& bytes_;
  const OffsetMap& map_;
  bool big_endian_;
};

// An entry's numbers, rewritten in place (same type and size) through f.
void RemapNumbers(const disk::ByteSource& source, const TiffWalk& walk, const TiffEntry& entry,
                  SkeletonWriter* writer, const auto& f) {
  std::vector<uint32_t> numbers;
  std::string ignored;
  if (!ReadTiffNumbers(source, walk, entry, &numbers, &ignored)) return;
  const uint64_t size = TiffTypeSize(entry.type);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const uint64_t at = entry.value_at + i * size;
    if (size == 4) {
      writer->PutAt(at, f(numbers[i]));
    } else if (size == 2) {
      const uint32_t value = f(numbers[i]);
      writer->PutShortAt(at, value <= 0xFFFF ? static_cast<uint16_t>(value) : 0xFFFF);
    }
  }
}

}  // namespace

std::optional<uint32_t> TiffPlaceholderAt(std::span<const uint8_t> bytes, uint64_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < kPlaceholderSize ||
      std::memcmp(bytes.data() + offset, kPlaceholderMark, 4) != 0)
    return std::nullopt;
  const uint8_t* b = bytes.data() + offset + 4;
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

namespace {

// The strips and tiles of every image, in entry order, which stay on the
// disk; each is a part of the skeleton.
bool CollectImageParts(const std::vector<ImageEntry>& images, uint64_t file_size,
                       TiffSkeleton* skeleton, std::vector<Range>* image_ranges,
                       std::string* reason) {
  for (const ImageEntry& image : images) {
    for (size_t i = 0; i < image.offset_values.size(); ++i) {
      const TiffImagePart part{image.offset_values[i], image.count_values[i]};
      if (part.offset > file_size || part.size > file_size - part.offset) {
        *reason = "a strip or tile of a TIFF directory lies outside the file";
        return false;
      }
      skeleton->parts.push_back(part);
      image_ranges->push_back({part.offset, part.offset + part.size});
    }
  }
  if (skeleton->parts.empty()) {
    *reason = "it has no strips or tiles";
    return false;
  }
  return true;
}

// Everything exiv2 reads: the header, the directories, their values, and
// the thumbnail's data.
std::vector<Range> MetadataRanges(const disk::ByteSource& source, const TiffWalk& walk) {
  std::vector<Range> metadata = {{0, 8}};
  for (const TiffDirectory& directory : walk.directories) {
    metadata.push_back({directory.offset, directory.offset + directory.size});
    for (const TiffEntry& entry : directory.entries) {
      if (!entry.value_inline && entry.value_in_file)
        metadata.push_back({entry.value_at, entry.value_at + entry.value_size});
      if (!IsThumbnailData(directory, entry.tag)) continue;
      const TiffEntry* counts = directory.Find(tiff_tag::CountsTagOf(entry.tag));
      std::vector<uint32_t> offsets;
      std::vector<uint32_t> sizes;
      std::string ignored;
      if (counts == nullptr || !ReadTiffNumbers(source, walk, entry, &offsets, &ignored) ||
          !ReadTiffNumbers(source, walk, *counts, &sizes, &ignored))
        continue;
      for (size_t i = 0; i < std::min(offsets.size(), sizes.size()); ++i) {
        const uint64_t end = std::min<uint64_t>(walk.file_size, uint64_t{offsets[i]} + sizes[i]);
        if (offsets[i] < end) metadata.push_back({offsets[i], end});
      }
    }
  }
  return metadata;
}

// Every offset in the directories, moved with what it points to.
void RemapOffsets(const disk::ByteSource& source, const TiffWalk& walk, SkeletonWriter* writer) {
  std::map<uint64_t, bool> directory_at;
  for (const TiffDirectory& directory : walk.directories) directory_at[directory.offset] = true;
  const auto to_directory = [&](uint32_t offset) {
    return directory_at.count(offset) != 0 ? writer->Mapped(offset) : kNowhere;
  };
  const auto to_data = [&](uint32_t offset) { return writer->Mapped(offset); };
  // Zeros after the kept bytes stand for what a directory that ends with
  // the file lacks of its next-directory field.
  writer->Append(4);
  writer->PutAt(4, writer->Mapped(walk.directories.front().offset));
  for (const TiffDirectory& directory : walk.directories) {
    for (const TiffEntry& entry : directory.entries) {
      if (!entry.value_inline) {
        writer->PutAt(entry.entry_at + 8,
                      entry.value_in_file ? writer->Mapped(entry.value_at) : kNowhere);
      }
      if (IsDirectoryPointer(directory, entry.tag)) {
        RemapNumbers(source, walk, entry, writer, to_directory);
      } else if (IsThumbnailData(directory, entry.tag)) {
        RemapNumbers(source, walk, entry, writer, to_data);
      }
    }
    // A directory cut short by the end of the file shows exiv2 the entries
    // it has and no next directory, as the file itself would.
    if (directory.entries.size() < directory.declared_entries)
      writer->PutShortAt(directory.offset, static_cast<uint16_t>(directory.entries.size()));
    // Only pages chain on; exiv2 ignores the others' next directory.
    const uint64_t next_at = directory.offset + 2 + 12 * uint64_t{directory.entries.size()};
    writer->PutAt(next_at, directory.has_next_field && directory.role == TiffRole::kPage &&
                                   directory.next != 0
                               ? to_directory(directory.next)
                               : 0);
  }
}

// The placeholders, and the strip and tile entries pointed at them.
void PointAtPlaceholders(const std::vector<ImageEntry>& images, size_t parts,
                         std::vector<uint8_t>* bytes, SkeletonWriter* writer) {
  const uint64_t placeholders = writer->Append(kPlaceholderSize * parts);
  for (size_t i = 0; i < parts; ++i) {
    uint8_t* p = bytes->data() + placeholders + kPlaceholderSize * i;
    std::memcpy(p, kPlaceholderMark, 4);
    for (int k = 0; k < 4; ++k) p[4 + k] = static_cast<uint8_t>(i >> (8 * k));
  }
  size_t part = 0;
  for (const ImageEntry& image : images) {
    const uint32_t count = image.offsets->count;
    const auto point = [&](const TiffEntry& entry, auto value_of) {
      writer->PutShortAt(entry.entry_at + 2, kLongType);
      writer->PutAt(entry.entry_at + 4, count);
      if (count == 1) {
        writer->PutAt(entry.entry_at + 8, value_of(0));
        return;
      }
      const uint64_t array = writer->Append(4 * uint64_t{count});
      for (uint32_t i = 0; i < count; ++i)
        writer->PutSkeleton(array + 4 * uint64_t{i}, value_of(i));
      writer->PutAt(entry.entry_at + 8, static_cast<uint32_t>(array));
    };
    point(*image.offsets, [&](uint32_t i) {
      return static_cast<uint32_t>(placeholders + kPlaceholderSize * (part + i));
    });
    point(*image.counts, [](uint32_t) { return static_cast<uint32_t>(kPlaceholderSize); });
    part += count;
  }
}

}  // namespace

bool ReadTiffSkeleton(const disk::ByteSource& source, TiffSkeleton* skeleton, std::string* reason) {
  *skeleton = TiffSkeleton{};
  TiffWalk walk;
  if (!WalkTiff(source, &walk, reason)) return false;
  std::vector<ImageEntry> images;
  if (!FindImageEntries(source, walk, &images, reason)) return false;
  std::vector<Range> image_ranges;
  if (!CollectImageParts(images, walk.file_size, skeleton, &image_ranges, reason)) return false;

  const OffsetMap map = PlaceIslands(MetadataRanges(source, walk), MergedRuns(image_ranges));
  if (map.size() > 0xFFFFFFF0u) {
    *reason = "its metadata is larger than a TIFF can hold";
    return false;
  }
  // What the writer appends after the kept bytes, each piece aligned to 4:
  // the next-directory field, the placeholders, and the arrays that point at
  // them. Reserved at once, so that metadata of tens of megabytes is not
  // copied into a buffer twice its size by the first append.
  uint64_t appended = 8 + uint64_t{kPlaceholderSize} * skeleton->parts.size() + 4;
  for (const ImageEntry& image : images) appended += 2 * (4 * uint64_t{image.offsets->count} + 4);
  std::vector<uint8_t>& bytes = skeleton->bytes;
  bytes.reserve(map.size() + appended);
  bytes.resize(map.size());
  for (const Island& island : map.islands()) {
    if (!source.ReadAt(island.begin, std::span(bytes).subspan(island.at, island.end - island.begin),
                       reason))
      return false;
  }
  SkeletonWriter writer(&bytes, map, walk.big_endian);
  RemapOffsets(source, walk, &writer);
  PointAtPlaceholders(images, skeleton->parts.size(), &bytes, &writer);
  return true;
}

}  // namespace concord::formats
