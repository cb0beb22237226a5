// SPDX-License-Identifier: MIT
#include "host/formats/kept_stretches.h"

#include <algorithm>

namespace concord::formats {
namespace {

// Walks the old stretches, the copies and the new stretches side by side in one pass, so the
// copies must come in the order of both lists. Each copy has to continue exactly where the last
// one stopped in the old stretch. The closing comparison of totals is needed because the walk
// alone would not notice extra stretches in the new file.
uint64_t Total(std::span<const disk::FileStretch> stretches) {
  uint64_t total = 0;
  for (const disk::FileStretch& stretch : stretches) total += stretch.length;
  return total;
}

}  // namespace

bool StretchesCopied(std::span<const disk::FileStretch> old_kept, uint64_t limit,
                     std::span<const disk::RangeCopy> copies,
                     std::span<const disk::FileStretch> new_kept) {
  size_t source = 0;   // the old stretch the next copy continues
  uint64_t taken = 0;  // of its bytes
  size_t place = 0;    // the new stretch the next copy lands in
  uint64_t placed_end = 0;
  for (const disk::RangeCopy& copy : copies) {
    if (source == old_kept.size() || copy.length == 0) return false;
    const disk::FileStretch& from = old_kept[source];
    // A stretch of 51 bytes from 100 with limit 150 has 50 present. The max keeps the subtraction
    // from wrapping when limit lies before the stretch.
    const uint64_t present =
        std::min(from.offset + from.length, std::max(limit, from.offset)) - from.offset;
    if (copy.from != from.offset + taken || copy.length > present - taken) return false;
    taken += copy.length;
    if (taken == present) {
      ++source;
      taken = 0;
    }
    if (copy.to < placed_end) return false;
    while (place < new_kept.size() &&
           new_kept[place].offset + new_kept[place].length < copy.to + copy.length)
      ++place;
    if (place == new_kept.size() || new_kept[place].offset > copy.to) return false;
    placed_end = copy.to + copy.length;
  }
  return source == old_kept.size() && Total(old_kept) == Total(new_kept);
}

}  // namespace concord::formats
