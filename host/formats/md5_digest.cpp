// SPDX-License-Identifier: MIT
#include "host/formats/md5_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace concord::formats {
namespace {

// OpenSSL looks an algorithm up by name on every digest it is not handed
// already fetched, which costs far more than hashing an IIM block; the
// algorithm is fetched once for the process and shared by every thread.
const EVP_MD* Md5Algorithm() {
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md5;
}

}  // namespace

Md5Digest Md5Of(std::span<const uint8_t> bytes) {
  Md5Digest digest{};
  unsigned int size = 0;
  const EVP_MD* md5 = Md5Algorithm();
  if (md5 == nullptr ||
      EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, md5, nullptr) != 1 ||
      size != digest.size())
    throw std::runtime_error("MD5 is not available");
  return digest;
}

}  // namespace concord::formats
