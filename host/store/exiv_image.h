// SPDX-License-Identifier: MIT
// The few exiv2 image operations the store's loading and saving share: an
// image over bytes in memory, a tag's raw bytes, and plain words for a
// format the store does not write.
#ifndef CONCORD_HOST_EXIV_IMAGE_H_
#define CONCORD_HOST_EXIV_IMAGE_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <string>
#include <vector>

namespace concord::store {

// exiv2's keys of the TIFF tags that hold the IIM block, the image
// resources and the XMP packet, and of the orientation.
inline constexpr char kIptcTagKey[] = "Exif.Image.IPTCNAA";
inline constexpr char kResourcesTagKey[] = "Exif.Image.ImageResources";
inline constexpr char kXmpTagKey[] = "Exif.Image.XMLPacket";
inline constexpr char kOrientationKey[] = "Exif.Image.Orientation";

// exiv2 reads the bytes where they lie, without a copy: they must outlive
// the image.
std::unique_ptr<Exiv2::Image> OpenExivImage(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> ExifDatumBytes(const Exiv2::Exifdatum& datum, Exiv2::ByteOrder order);

// "a PNG image", "not an image exiv2 recognises", ...
const char* ExivImageTypeName(int type);

}  // namespace concord::store

#endif  // CONCORD_HOST_EXIV_IMAGE_H_
