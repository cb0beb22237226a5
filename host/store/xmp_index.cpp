// SPDX-License-Identifier: MIT
#include "host/store/xmp_index.h"

namespace concord::store {

void XmpIndex::Build(const Exiv2::XmpData& xmp) {
  positions_.clear();
  size_t position = 0;
  for (const Exiv2::Xmpdatum& datum : xmp) {
    positions_.emplace(datum.key(), position);  // the first of a repeated key stays
    ++position;
  }
  built_size_ = static_cast<size_t>(xmp.count());
  built_ = true;
}

Exiv2::XmpData::const_iterator XmpIndex::Find(const Exiv2::XmpData& xmp, const std::string& key) {
  // A change the owner forgot to report must cost a rebuild, never a wrong
  // or dangling datum: the size and the key found are checked.
  const size_t size = static_cast<size_t>(xmp.count());
  if (!built_ || built_size_ != size) Build(xmp);
  const auto found = positions_.find(key);
  if (found == positions_.end() || found->second >= size) return xmp.end();
  const auto it = xmp.begin() + static_cast<std::ptrdiff_t>(found->second);
  if (it->key() == key) return it;
  Build(xmp);
  return xmp.findKey(Exiv2::XmpKey(key));
}

}  // namespace concord::store
