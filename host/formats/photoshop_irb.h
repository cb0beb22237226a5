// SPDX-License-Identifier: MIT
// Photoshop image resource blocks: the "8BIM" resources that hold the IIM
// block (1028) and the IPTC digest (1061) in a JPEG's APP13 segment and in a
// TIFF's tag 34377. Resources the store does not know are kept byte for
// byte and in their order.
#ifndef CONCORD_HOST_PHOTOSHOP_IRB_H_
#define CONCORD_HOST_PHOTOSHOP_IRB_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace concord::formats {

inline constexpr uint16_t kIptcResourceId = 0x0404;    // 1028, the IIM block
inline constexpr uint16_t kDigestResourceId = 0x0425;  // 1061, the IPTC digest

struct IrbResource {
  std::array<uint8_t, 4> signature{};  // "8BIM" and a few rarer ones
  uint16_t id = 0;
  std::vector<uint8_t> name;  // the Pascal string's characters
  std::vector<uint8_t> data;  // without the pad byte
};

// False, with a plain-words error, when a resource's header or data runs
// past the end of the block or a resource does not start with a known
// signature. Zero bytes after the last resource are padding.
bool ParseIrb(std::span<const uint8_t> block, std::vector<IrbResource>* resources,
              std::string* reason);
std::vector<uint8_t> EncodeIrb(const std::vector<IrbResource>& resources);

const IrbResource* FindResource(const std::vector<IrbResource>& resources, uint16_t id);
// Replaces the data of the first resource with the id (adding an "8BIM"
// resource at the end when there is none), or removes every resource with
// the id when data is absent.
void SetResource(std::vector<IrbResource>* resources, uint16_t id,
                 std::optional<std::vector<uint8_t>> data);

}  // namespace concord::formats

#endif  // CONCORD_HOST_PHOTOSHOP_IRB_H_
