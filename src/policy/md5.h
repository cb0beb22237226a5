// SPDX-License-Identifier: MIT
// The MD5 message digest (RFC 1321), streaming: feed the message in any
// number of pieces with Update, then take the 16 bytes with Final.
#ifndef CONCORD_POLICY_MD5_H_
#define CONCORD_POLICY_MD5_H_

#include <cstddef>
#include <cstdint>

namespace ConcordNs {

class Md5 {
 public:
  static constexpr size_t kDigestSize = 16;

  Md5() noexcept { Reset(); }

  // Starts a new message.
  void Reset() noexcept;
  // Appends length bytes of the message; one call takes at most 2^32 - 1
  // bytes, longer data is fed in several calls.
  void Update(const uint8_t* data, uint32_t length) noexcept;
  // Pads the message, writes the digest and starts a new message.
  void Final(uint8_t (&digest)[kDigestSize]) noexcept;

 private:
  void Transform(const uint8_t* block) noexcept;

  uint32_t state_[4];
  uint64_t bit_count_;  // message length in bits, modulo 2^64
  uint8_t buffer_[64];  // the incomplete block; bit_count_ / 8 % 64 bytes of it are used
};

// The digest of one buffer, fed in pieces of at most 2^32 - 1 bytes.
void ComputeMd5(const uint8_t* data, size_t length, uint8_t (&digest)[Md5::kDigestSize]) noexcept;

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_MD5_H_
