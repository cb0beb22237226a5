// SPDX-License-Identifier: MIT
#include "host/store/xmp_packet.h"

#include <atomic>

namespace concord::store {
namespace {

// Holds the packet size limit and the lazily built lookup index of XmpPacket. Find and HoldsGroup
// build the index when Load or Change has marked it stale, then answer from it. Since these const
// lookups may write the mutable index, threads sharing a packet need a lock of their own around
// them.
std::atomic<size_t> limit_for_testing{0};

// The limit in its own unit: "64 MB", "16 KB".
std::string LimitText(uint64_t bytes) {
  // 67108864 gives "64 MB" and 16384 gives "16 KB"; 1536 divides by neither unit and gives "1536
  // bytes".
  if (bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

size_t XmpPacketLimit() {
  const size_t limit = limit_for_testing.load(std::memory_order_relaxed);
  return limit != 0 ? limit : kMaxXmpPacketBytes;
}

void SetXmpPacketLimitForTesting(size_t bytes) { limit_for_testing.store(bytes); }

std::string XmpTooLarge(const std::string& what, uint64_t bytes) {
  return what + " is " + std::to_string(bytes) + " bytes, more than the " +
         LimitText(XmpPacketLimit()) + " of XMP concord reads or writes";
}

void XmpPacket::Build() const {
  index_.positions.clear();
  index_.groups.clear();
  size_t position = 0;
  for (const Exiv2::Xmpdatum& datum : data_) {
    std::string key = datum.key();
    // "Xmp.GROUP.property...": the group lies between the first two dots.
    const size_t dot = key.find('.', 4);
    // For "Xmp.dc.title" the search starts behind "Xmp.", finds the dot at 6 and takes the two
    // characters from 4, "dc".
    if (dot != std::string::npos) index_.groups.insert(key.substr(4, dot - 4));
    index_.positions.emplace(std::move(key), position);  // the first of a repeated key stays
    ++position;
  }
  index_.built = true;
}

bool XmpPacket::HoldsGroup(const std::string& group) const {
  if (!index_.built) Build();
  return index_.groups.count(group) != 0;
}

Exiv2::XmpData::const_iterator XmpPacket::Find(const std::string& key) const {
  if (!index_.built) Build();
  const auto found = index_.positions.find(key);
  if (found == index_.positions.end()) return data_.end();
  // Positions count data in iteration order, so they hold only until the data next changes.
  return data_.begin() + static_cast<std::ptrdiff_t>(found->second);
}

}  // namespace concord::store
