// SPDX-License-Identifier: MIT
// MD5 with the four rounds written out; words are read little-endian byte by
// byte, so the code does not depend on the machine's byte order or alignment.
#include "policy/md5.h"

#include <cstring>

namespace ConcordNs {
namespace {

// Folds a message of any length into four 32-bit chaining words, 64 bytes at a time, and writes
// them out as the digest. Update cuts the input into blocks, holding an unfinished one in buffer_,
// and hands complete ones to Transform, which mixes them into state_. Final sends its padding and
// length through Update as well, so the last block takes the same path as the others. bit_count_
// serves both as the length to append and as the record of how full buffer_ is, so the two must
// change together.
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
// The same bitwise choice as F, but with z as the selector: x where z has a 1 bit, y where it has
// a 0.
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// n must stay within 1 to 31, since a shift by 32 is undefined; the steps use 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
  // The sum wraps modulo 2^32, as the algorithm requires, which is why all operands are unsigned.
  a = b + RotateLeft(a + Fn(b, c, d) + x + t, s);
}

inline uint32_t LoadLittleEndian(const uint8_t* p) {
  // Each byte is widened before its shift, because a promoted byte of 0x80 or more shifted by 24
  // would reach the sign bit of int. Bytes 01 02 03 04 give 0x04030201.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLittleEndian(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

void Md5::Reset() noexcept {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bit_count_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
}

void Md5::Transform(const uint8_t* block) noexcept {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
  // The steps work on copies, since the incoming state is needed again for the additions at the
  // end.
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

  // Round 1
  Step<F>(a, b, c, d, x[0], 7, 0xd76aa478);
  // The registers rotate one place per step, so the word just written becomes the next step's b.
  // After four steps the order is back at a, b, c, d.
  Step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
  Step<F>(c, d, a, b, x[2], 17, 0x242070db);
  Step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
  Step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);
  Step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
  Step<F>(c, d, a, b, x[6], 17, 0xa8304613);
  Step<F>(b, c, d, a, x[7], 22, 0xfd469501);
  Step<F>(a, b, c, d, x[8], 7, 0x698098d8);
  Step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
  Step<F>(c, d, a, b, x[10], 17, 0xffff5bb1);
  Step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
  Step<F>(a, b, c, d, x[12], 7, 0x6b901122);
  Step<F>(d, a, b, c, x[13], 12, 0xfd987193);
  Step<F>(c, d, a, b, x[14], 17, 0xa679438e);
  Step<F>(b, c, d, a, x[15], 22, 0x49b40821);

  // Round 2
  Step<G>(a, b, c, d, x[1], 5, 0xf61e2562);
  // Word indexes advance by 5 modulo 16 in this round: 1, 6, 11, 0.
  Step<G>(d, a, b, c, x[6], 9, 0xc040b340);
  Step<G>(c, d, a, b, x[11], 14, 0x265e5a51);
  Step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
  Step<G>(a, b, c, d, x[5], 5, 0xd62f105d);
  Step<G>(d, a, b, c, x[10], 9, 0x02441453);
  Step<G>(c, d, a, b, x[15], 14, 0xd8a1e681);
  Step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
  Step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);
  Step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
  Step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);
  Step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
  Step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);
  Step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
  Step<G>(c, d, a, b, x[7], 14, 0x676f02d9);
  Step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

  // Round 3
  Step<H>(a, b, c, d, x[5], 4, 0xfffa3942);
  // Here the word index advances by 3 modulo 16: 5, 8, 11, 14, 1.
  Step<H>(d, a, b, c, x[8], 11, 0x8771f681);
  Step<H>(c, d, a, b, x[11], 16, 0x6d9d6122);
  Step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
  Step<H>(a, b, c, d, x[1], 4, 0xa4beea44);
  Step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
  Step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);
  Step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
  Step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);
  Step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
  Step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);
  Step<H>(b, c, d, a, x[6], 23, 0x04881d05);
  Step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);
  Step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
  Step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8);
  Step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

  // Round 4
  Step<I>(a, b, c, d, x[0], 6, 0xf4292244);
  // Here the word index advances by 7 modulo 16: 0, 7, 14, 5.
  Step<I>(d, a, b, c, x[7], 10, 0x432aff97);
  Step<I>(c, d, a, b, x[14], 15, 0xab9423a7);
  Step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
  Step<I>(a, b, c, d, x[12], 6, 0x655b59c3);
  Step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
  Step<I>(c, d, a, b, x[10], 15, 0xffeff47d);
  Step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
  Step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);
  Step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
  Step<I>(c, d, a, b, x[6], 15, 0xa3014314);
  Step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
  Step<I>(a, b, c, d, x[4], 6, 0xf7537e82);
  Step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
  Step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
  Step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

  // Adding the incoming state chains the blocks and keeps the steps from simply being run
  // backwards.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const uint8_t* data, uint32_t length) noexcept {
  if (length == 0) return;
  // Must be read before bit_count_ grows. After 70 bytes the count is 560 bits, so 6 bytes are
  // waiting in buffer_.
  size_t used = static_cast<size_t>((bit_count_ >> 3) & 0x3f);
  // Widened before the shift, as a length of 2^29 bytes or more would lose its top bits in 32.
  bit_count_ += static_cast<uint64_t>(length) << 3;
  size_t remaining = length;

  // Complete a block begun by an earlier call first.
  if (used != 0) {
    const size_t room = 64 - used;
    // Strictly less, so a block that becomes exactly full is transformed at once and buffer_ never
    // stays full between calls.
    if (remaining < room) {
      std::memcpy(buffer_ + used, data, remaining);
      return;
    }
    std::memcpy(buffer_ + used, data, room);
    Transform(buffer_);
    data += room;
    remaining -= room;
  }
  // Whole blocks straight from the caller's data, without copying.
  for (; remaining >= 64; data += 64, remaining -= 64) Transform(data);
  // The tail goes to the start of buffer_, which is free here: it was empty on entry or has just
  // been transformed.
  if (remaining != 0) std::memcpy(buffer_, data, remaining);
}

void Md5::Final(uint8_t (&digest)[kDigestSize]) noexcept {
  static constexpr uint8_t kPadding[64] = {0x80};
  uint8_t length_bytes[8];
  // The length is saved before padding, because the Update calls below advance bit_count_.
  StoreLittleEndian(static_cast<uint32_t>(bit_count_), length_bytes);
  StoreLittleEndian(static_cast<uint32_t>(bit_count_ >> 32), length_bytes + 4);

  // Pad to 56 bytes modulo 64, then append the length before padding.
  const uint32_t used = static_cast<uint32_t>((bit_count_ >> 3) & 0x3f);
  // At least one byte is needed for the 0x80 marker, so 56 used bytes take a full 64 of padding
  // and spill into another block. With 3 used, pad is 53. It never exceeds the size of kPadding.
  const uint32_t pad = used < 56 ? 56 - used : 120 - used;
  Update(kPadding, pad);
  // These 8 bytes complete the block, so Update runs the last Transform and state_ is final when
  // it is read below.
  Update(length_bytes, 8);

  for (int i = 0; i < 4; ++i) StoreLittleEndian(state_[i], digest + 4 * i);
  Reset();
}

void ComputeMd5(const uint8_t* data, size_t length, uint8_t (&digest)[Md5::kDigestSize]) noexcept {
  constexpr size_t kLargestPiece = 0xFFFFFFFFu;
  Md5 md5;
  while (length > 0) {
    // A full piece is not a multiple of 64 and leaves 63 bytes in buffer_; the next Update
    // completes that block.
    const size_t piece = length < kLargestPiece ? length : kLargestPiece;
    md5.Update(data, static_cast<uint32_t>(piece));
    data += piece;
    length -= piece;
  }
  md5.Final(digest);
}

}  // namespace ConcordNs
