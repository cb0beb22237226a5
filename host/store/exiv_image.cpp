// SPDX-License-Identifier: MIT
#include "host/store/exiv_image.h"

#include <stdexcept>

namespace concord::store {

std::unique_ptr<Exiv2::Image> OpenExivImage(const std::vector<uint8_t>& bytes) {
  auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
  return std::unique_ptr<Exiv2::Image>(image.release());
}

std::vector<uint8_t> ExifDatumBytes(const Exiv2::Exifdatum& datum, Exiv2::ByteOrder order) {
  std::vector<uint8_t> bytes(static_cast<size_t>(datum.size()));
  if (!bytes.empty()) datum.copy(bytes.data(), order);
  return bytes;
}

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
