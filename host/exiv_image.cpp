// SPDX-License-Identifier: MIT
#include "host/exiv_image.h"

#include <stdexcept>

#include "host/byte_reader.h"
#include "host/tiff_tags.h"

namespace concord_host {

// Wraps exiv2's in-memory image handling: opening a byte buffer, taking back the written bytes,
// copying a datum's bytes, naming image types and collecting a TIFF's strips and tiles. The opened
// image reads from the caller's buffer, which therefore has to stay alive and unchanged while the
// image is in use.
std::unique_ptr<Exiv2::Image> OpenExivImage(const std::vector<uint8_t>& bytes) {
  auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
  return std::unique_ptr<Exiv2::Image>(image.release());
}

std::vector<uint8_t> ExivImageBytes(Exiv2::Image& image) {
  Exiv2::BasicIo& io = image.io();
  // Reading starts at the current position, so the stream is rewound first. A short read throws
  // rather than returning a truncated file.
  io.seek(0, Exiv2::BasicIo::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(io.size()));
  if (!bytes.empty() &&
      io.read(bytes.data(), static_cast<long>(bytes.size())) != static_cast<long>(bytes.size()))
    throw std::runtime_error("exiv2 could not hand back the written file");
  return bytes;
}

std::vector<uint8_t> ExifDatumBytes(const Exiv2::Exifdatum& datum, Exiv2::ByteOrder order) {
  std::vector<uint8_t> bytes(static_cast<size_t>(datum.size()));
  // The order affects only elements wider than one byte; an empty datum is not copied at all.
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

bool TiffImageData(const Exiv2::ExifData& exif, std::span<const uint8_t> file, TiffImageParts* data,
                   std::string* error) {
  // On failure, data may still hold directories collected before the bad one, so callers should
  // use it only when the result is true.
  data->clear();
  for (const Exiv2::Exifdatum& offsets : exif) {
    const uint16_t tag = offsets.tag();
    if (tag != tiff_tag::kStripOffsets && tag != tiff_tag::kTileOffsets) continue;
    const uint16_t counts_tag =
        tag == tiff_tag::kStripOffsets ? tiff_tag::kStripByteCounts : tiff_tag::kTileByteCounts;
    // Looking up the counts in the same group pairs each directory with its own table, and entry i
    // of one belongs to entry i of the other.
    const auto counts = exif.findKey(Exiv2::ExifKey(counts_tag, offsets.groupName()));
    if (counts == exif.end() || counts->count() != offsets.count()) {
      *error = "the TIFF directory " + offsets.groupName() + " has no matching byte counts";
      return false;
    }
    std::vector<uint8_t> bytes;
    for (long i = 0; i < offsets.count(); ++i) {
      const long at = offsets.toLong(i);
      const long size = counts->toLong(i);
      if (at < 0 || size < 0 ||
          !RangeFits(static_cast<size_t>(at), static_cast<size_t>(size), file.size())) {
        *error = "a strip or tile of the TIFF directory " + offsets.groupName() +
                 " lies outside the file";
        return false;
      }
      // Pieces are joined in table order: offsets 8 and 208 with counts 100 and 50 give 150 bytes,
      // without the gap between them.
      bytes.insert(bytes.end(), file.begin() + at, file.begin() + at + size);
    }
    data->emplace_back(offsets.key(), std::move(bytes));
  }
  return true;
}

}  // namespace concord_host
