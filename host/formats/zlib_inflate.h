// SPDX-License-Identifier: MIT
// zlib streams of compressed PNG text chunks, inflated with a cap on the
// output so that a few bytes of a hostile file cannot claim gigabytes.
#ifndef CONCORD_HOST_ZLIB_INFLATE_H_
#define CONCORD_HOST_ZLIB_INFLATE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace concord::formats {

// Metadata larger than this is refused rather than inflated.
inline constexpr size_t kMaxInflatedSize = size_t{16} << 20;

// False, with a plain-words error, for a stream that is corrupt, ends early,
// is followed by other bytes or inflates to more than limit bytes; *out is
// then unspecified.
bool Inflate(std::span<const uint8_t> stream, std::vector<uint8_t>* out, std::string* reason,
             size_t limit = kMaxInflatedSize);

}  // namespace concord::formats

#endif  // CONCORD_HOST_ZLIB_INFLATE_H_
