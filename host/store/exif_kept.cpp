// SPDX-License-Identifier: MIT
#include "host/store/exif_kept.h"

#include <set>
#include <utility>

#include "host/store/exif_values.h"

namespace concord::store {
namespace {

// Tags of the first directory that describe image data or point at other
// directories, and the thumbnail's and sub-images' directories: exiv2 lays
// those out afresh or leaves them out. The maker note is metadata.
bool IsImageStructure(const Exiv2::Exifdatum& datum) {
  const std::string group = datum.groupName();
  if (group == "Image") return IsProtectedTag(StoreForm::kIfd, datum.tag());
  if (group == "Photo") return datum.tag() == 0xA005;  // the interoperability pointer
  return group == "Thumbnail" || group.rfind("SubImage", 0) == 0;
}

}  // namespace

bool ExifTagsKept(const Exiv2::ExifData& intended, const Exiv2::ExifData& written,
                  std::string* reason) {
  std::set<std::pair<int, uint16_t>> present;
  for (const Exiv2::Exifdatum& datum : written) present.emplace(datum.ifdId(), datum.tag());
  for (const Exiv2::Exifdatum& datum : intended) {
    if (IsImageStructure(datum) || present.count({datum.ifdId(), datum.tag()}) != 0) continue;
    *reason = "exiv2 would have dropped the Exif tag " + datum.key() +
              " (the Exif data is too large for this format); the file was left as it is";
    return false;
  }
  return true;
}

}  // namespace concord::store
