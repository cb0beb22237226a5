// SPDX-License-Identifier: MIT
#include "host/store/xmp_packet.h"

namespace concord::store {

void XmpPacket::Build() const {
  index_.positions.clear();
  size_t position = 0;
  for (const Exiv2::Xmpdatum& datum : data_) {
    index_.positions.emplace(datum.key(), position);  // the first of a repeated key stays
    ++position;
  }
  index_.built = true;
}

Exiv2::XmpData::const_iterator XmpPacket::Find(const std::string& key) const {
  if (!index_.built) Build();
  const auto found = index_.positions.find(key);
  if (found == index_.positions.end()) return data_.end();
  return data_.begin() + static_cast<std::ptrdiff_t>(found->second);
}

}  // namespace concord::store
