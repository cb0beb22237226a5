// SPDX-License-Identifier: MIT
#include "host/store/exiv_image.h"

namespace concord::store {

// Turns an image type into a phrase with its article, ready to stand inside a message; types
// without their own case share the default, and the returned literals need no freeing.
const char* ExivImageTypeName(int type) {
  switch (type) {
    case Exiv2::ImageType::png:
      return "a PNG image";
    case Exiv2::ImageType::gif:
      return "a GIF image";
    case Exiv2::ImageType::bmp:
      return "a BMP image";
    case Exiv2::ImageType::psd:
      return "a Photoshop document";
    case Exiv2::ImageType::jp2:
      return "a JPEG 2000 image";
    case Exiv2::ImageType::none:
      return "not an image exiv2 recognises";
    default:
      return "a format this store does not write";
  }
}

}  // namespace concord::store
