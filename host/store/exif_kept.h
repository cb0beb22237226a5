// SPDX-License-Identifier: MIT
// exiv2 encodes Exif for PNG and WebP as it does for a JPEG's APP1 segment:
// when the result would pass 64 KiB it silently drops the maker note and
// large tags until it fits. A save checks what was written against what was
// meant, so that nothing is lost without a word.
#ifndef CONCORD_HOST_EXIF_KEPT_H_
#define CONCORD_HOST_EXIF_KEPT_H_

#include <exiv2/exiv2.hpp>
#include <string>

namespace concord::store {

// False, with a plain-words reason naming the first tag missing, when a
// metadata tag of intended is not in written. Tags that describe image
// data, which exiv2 never writes outside a TIFF file, are not asked for.
bool ExifTagsKept(const Exiv2::ExifData& intended, const Exiv2::ExifData& written,
                  std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_EXIF_KEPT_H_
