// SPDX-License-Identifier: MIT
#include "host/formats/md5_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace concord::formats {

Md5Digest Md5Of(std::span<const uint8_t> bytes) {
  Md5Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 ||
      size != digest.size())
    throw std::runtime_error("MD5 is not available");
  return digest;
}

}  // namespace concord::formats
