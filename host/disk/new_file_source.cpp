// SPDX-License-Identifier: MIT
#include "host/disk/new_file_source.h"

#include <algorithm>
#include <cstring>

namespace concord::disk {
namespace {

// Where [from, from + length) overlaps [start, end): the overlap's offset
// into out and into the piece, and its length; false when they do not meet.
bool Overlap(uint64_t start, uint64_t end, uint64_t from, uint64_t length, uint64_t* at,
             uint64_t* skip, uint64_t* count) {
  const uint64_t first = std::max(start, from);
  const uint64_t last = std::min(end, from + length);
  if (first >= last) return false;
  *at = first - start;
  *skip = first - from;
  *count = last - first;
  return true;
}

}  // namespace

bool NewFileSource::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const {
  if (offset > content_.size || out.size() > content_.size - offset) {
    *reason = "the range at offset " + std::to_string(offset) + " lies past the end of the file";
    return false;
  }
  const uint64_t end = offset + out.size();
  std::fill(out.begin(), out.end(), uint8_t{0});
  uint64_t at = 0;
  uint64_t skip = 0;
  uint64_t count = 0;
  if (Overlap(offset, end, 0, content_.head.size(), &at, &skip, &count))
    std::memcpy(out.data() + at, content_.head.data() + skip, count);
  // Both lists are in the order of their places: the pieces that can meet
  // the range start at the last one that begins at or before it.
  const auto& placed = content_.placed;
  auto p = std::upper_bound(placed.begin(), placed.end(), offset,
                            [](uint64_t o, const PlacedBytes& b) { return o < b.to; });
  for (p = p == placed.begin() ? p : p - 1; p != placed.end() && p->to < end; ++p) {
    if (Overlap(offset, end, p->to, p->bytes.size(), &at, &skip, &count))
      std::memcpy(out.data() + at, p->bytes.data() + skip, count);
  }
  const auto& copies = content_.copies;
  auto c = std::upper_bound(copies.begin(), copies.end(), offset,
                            [](uint64_t o, const RangeCopy& r) { return o < r.to; });
  for (c = c == copies.begin() ? c : c - 1; c != copies.end() && c->to < end; ++c) {
    if (Overlap(offset, end, c->to, c->length, &at, &skip, &count) &&
        !old_.ReadAt(c->from + skip, out.subspan(at, count), reason))
      return false;
  }
  return true;
}

}  // namespace concord::disk
