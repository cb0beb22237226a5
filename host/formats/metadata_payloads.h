// SPDX-License-Identifier: MIT
// The two payloads a PNG or WebP file carries in chunks of its own: Exif as
// TIFF bytes (from "II" or "MM" on) and XMP as a packet. Absent means the
// file holds none.
#ifndef CONCORD_HOST_METADATA_PAYLOADS_H_
#define CONCORD_HOST_METADATA_PAYLOADS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace concord::formats {

struct MetadataPayloads {
  std::optional<std::vector<uint8_t>> exif;
  std::optional<std::string> xmp;
};

}  // namespace concord::formats

#endif  // CONCORD_HOST_METADATA_PAYLOADS_H_
