// SPDX-License-Identifier: MIT
#include "host/tool/sidecar_pairing.h"

#include <algorithm>

#include "host/formats/ascii_case.h"

namespace concord::tool {

// Tells from names alone, without touching the disk, whether an XMP file has its original beside
// it. The constructor sorts the directory's names once, and HasOriginal relies on that order for
// its binary searches. HasOriginal drops four characters as the ending, so it expects a name that
// IsXmpName accepts.
bool IsXmpName(const std::string& name) {
  if (name.size() < 4) return false;
  return formats::EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".xmp");
}

DirectoryNames::DirectoryNames(std::vector<std::string> names) : names_(std::move(names)) {
  std::sort(names_.begin(), names_.end());
}

bool DirectoryNames::HasOriginal(const std::string& xmp_name) const {
  const std::string stem = xmp_name.substr(0, xmp_name.size() - 4);
  if (stem.empty()) return false;
  // "IMG_1.CR3.xmp": its original is "IMG_1.CR3".
  if (stem.find('.') != std::string::npos && std::binary_search(names_.begin(), names_.end(), stem))
    return true;
  // "IMG_1.xmp": any "IMG_1.EXT" but another sidecar.
  const std::string prefix = stem + ".";
  // Sorting puts names with the same prefix side by side, so the scan can stop at the first
  // mismatch.
  for (auto it = std::lower_bound(names_.begin(), names_.end(), prefix);
       it != names_.end() && it->compare(0, prefix.size(), prefix) == 0; ++it) {
    // A second dot rules a name out: "IMG_1.CR3.bak" is no original of "IMG_1.xmp".
    if (!IsXmpName(*it) && it->find('.', prefix.size()) == std::string::npos) return true;
  }
  return false;
}

}  // namespace concord::tool
