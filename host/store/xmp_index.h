// SPDX-License-Identifier: MIT
// A store's lookups into its XMP data. exiv2's findKey builds the key text
// of every datum to compare it, and a read through the policy asks for the
// same few properties again and again; the index builds those texts once
// and keeps them until the data changes.
#ifndef CONCORD_HOST_XMP_INDEX_H_
#define CONCORD_HOST_XMP_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <string>
#include <unordered_map>

namespace concord::store {

class XmpIndex {
 public:
  // To be called after every change to the XMP data the index serves.
  void Invalidate() {
    built_ = false;
    positions_.clear();
  }

  // The first datum with the key, as findKey finds it.
  Exiv2::XmpData::const_iterator Find(const Exiv2::XmpData& xmp, const std::string& key);

 private:
  void Build(const Exiv2::XmpData& xmp);

  bool built_ = false;
  size_t built_size_ = 0;
  std::unordered_map<std::string, size_t> positions_;
};

}  // namespace concord::store

#endif  // CONCORD_HOST_XMP_INDEX_H_
