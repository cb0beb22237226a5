// SPDX-License-Identifier: MIT
// MD5 of a byte string, the IPTC digest function, computed by OpenSSL so the
// host checks the library's digests with an implementation of its own.
#ifndef CONCORD_HOST_MD5_DIGEST_H_
#define CONCORD_HOST_MD5_DIGEST_H_

#include <array>
#include <cstdint>
#include <span>

namespace concord::formats {

using Md5Digest = std::array<uint8_t, 16>;

Md5Digest Md5Of(std::span<const uint8_t> bytes);

}  // namespace concord::formats

#endif  // CONCORD_HOST_MD5_DIGEST_H_
