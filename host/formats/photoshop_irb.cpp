// SPDX-License-Identifier: MIT
#include "host/formats/photoshop_irb.h"

#include <algorithm>
#include <cstring>

#include "host/formats/byte_reader.h"

namespace concord::formats {
namespace {

// Splits a Photoshop resource block into its resources, finds or changes one by id, and writes the
// list back as bytes. ParseIrb and EncodeIrb mirror each other: signature, id, padded name, size
// and padded data, with big-endian numbers. Padding is not stored in IrbResource, so encoding
// writes fresh zero pad bytes and leaves out zeros that followed the last resource. Edits are made
// on the list between the two calls.
constexpr std::array<const char*, 5> kSignatures = {"8BIM", "PHUT", "DCSR", "AgHg", "MeSa"};

// Compares four bytes whatever the span's size, so the caller must pass at least four. ParseIrb
// calls it only after Take has succeeded.
bool KnownSignature(std::span<const uint8_t> bytes) {
  return std::any_of(kSignatures.begin(), kSignatures.end(),
                     [&](const char* s) { return std::memcmp(bytes.data(), s, 4) == 0; });
}

bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

// On failure the resources parsed before the bad one stay in the list, so a caller must go by the
// result.
bool ParseIrb(std::span<const uint8_t> block, std::vector<IrbResource>* resources,
              std::string* reason) {
  resources->clear();
  ByteReader reader(block);
  while (!reader.AtEnd()) {
    const size_t start = reader.Position();
    std::span<const uint8_t> signature;
    if (!reader.Take(4, &signature) || !KnownSignature(signature)) {
      // The rest is tested from where this resource would start, so fewer than four trailing zeros
      // also count as padding.
      if (AllZero(block.subspan(start))) return true;
      *reason = "corrupt Photoshop resource block: no resource signature at offset " +
                std::to_string(start);
      return false;
    }
    IrbResource resource;
    std::copy(signature.begin(), signature.end(), resource.signature.begin());
    uint8_t name_length = 0;
    std::span<const uint8_t> name;
    uint32_t size = 0;
    std::span<const uint8_t> data;
    if (!reader.ReadU16BE(&resource.id) || !reader.ReadU8(&name_length) ||
        !reader.Take(name_length, &name) ||
        // The name's length byte and characters are padded to an even size.
        ((name_length % 2) == 0 && !reader.Skip(1)) || !reader.ReadU32BE(&size)) {
      *reason = "corrupt Photoshop resource block: the header of the resource at offset " +
                std::to_string(start) + " runs past the end of the block";
      return false;
    }
    if (!reader.Take(size, &data)) {
      *reason = "corrupt Photoshop resource block: resource " + std::to_string(resource.id) +
                " declares " + std::to_string(size) + " bytes but only " +
                std::to_string(reader.Remaining()) + " remain";
      return false;
    }
    if (size % 2 != 0 && !reader.AtEnd()) reader.Skip(1);  // a last pad byte may be missing
    resource.name.assign(name.begin(), name.end());
    resource.data.assign(data.begin(), data.end());
    resources->push_back(std::move(resource));
  }
  return true;
}

std::vector<uint8_t> EncodeIrb(const std::vector<IrbResource>& resources) {
  std::vector<uint8_t> out;
  for (const IrbResource& resource : resources) {
    out.insert(out.end(), resource.signature.begin(), resource.signature.end());
    out.push_back(static_cast<uint8_t>(resource.id >> 8));
    out.push_back(static_cast<uint8_t>(resource.id & 0xFF));
    // The length is stored in one byte, so a longer name is cut to 255 characters.
    const size_t name_length = std::min<size_t>(resource.name.size(), 255);
    out.push_back(static_cast<uint8_t>(name_length));
    out.insert(out.end(), resource.name.begin(),
               resource.name.begin() + static_cast<ptrdiff_t>(name_length));
    // The length byte counts towards the even size: an empty name takes two bytes with its pad,
    // and a name of three takes four without one.
    if (name_length % 2 == 0) out.push_back(0);
    const auto size = static_cast<uint32_t>(resource.data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
    out.insert(out.end(), resource.data.begin(), resource.data.end());
    if (size % 2 != 0) out.push_back(0);
  }
  return out;
}

// The pointer leads into the vector, so it must not be used after the vector has grown, shrunk or
// gone. When ids repeat, the first resource wins.
const IrbResource* FindResource(const std::vector<IrbResource>& resources, uint16_t id) {
  for (const IrbResource& resource : resources) {
    if (resource.id == id) return &resource;
  }
  return nullptr;
}

void SetResource(std::vector<IrbResource>* resources, uint16_t id,
                 std::optional<std::vector<uint8_t>> data) {
  if (!data) {
    std::erase_if(*resources, [id](const IrbResource& r) { return r.id == id; });
    return;
  }
  // The signature, name and place in the list stay as they were, and later resources with the same
  // id are untouched.
  for (IrbResource& resource : *resources) {
    if (resource.id == id) {
      resource.data = std::move(*data);
      return;
    }
  }
  IrbResource resource;
  std::memcpy(resource.signature.data(), "8BIM", 4);
  resource.id = id;
  resource.data = std::move(*data);
  resources->push_back(std::move(resource));
}

}  // namespace concord::formats
