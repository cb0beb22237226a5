// SPDX-License-Identifier: MIT
// Plain words for an image type exiv2 recognises that the store does not
// write.
#ifndef CONCORD_HOST_EXIV_IMAGE_H_
#define CONCORD_HOST_EXIV_IMAGE_H_

#include <exiv2/exiv2.hpp>

namespace concord::store {

// "a PNG image", "not an image exiv2 recognises", ...
const char* ExivImageTypeName(int type);

}  // namespace concord::store

#endif  // CONCORD_HOST_EXIV_IMAGE_H_
