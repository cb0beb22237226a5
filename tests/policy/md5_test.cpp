// SPDX-License-Identifier: MIT
#include "policy/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace ConcordNs {
namespace {

std::string Hex(const uint8_t (&digest)[Md5::kDigestSize]) {
  std::string out;
  for (uint8_t byte : digest) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02x", byte);
    out += buffer;
  }
  return out;
}

std::string DigestOf(const std::vector<uint8_t>& message) {
  uint8_t digest[Md5::kDigestSize];
  ComputeMd5(message.data(), message.size(), digest);
  return Hex(digest);
}

std::vector<uint8_t> Bytes(const char* text) {
  return std::vector<uint8_t>(text, text + std::char_traits<char>::length(text));
}

// Bytes that differ from position to position, so a misplaced block shows.
std::vector<uint8_t> Pattern(size_t length) {
  std::vector<uint8_t> out(length);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>((i * 7 + 3) % 256);
  return out;
}

struct Vector {
  const char* message;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr Vector kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321TestSuite) {
  for (const Vector& v : kRfc1321Suite) {
    EXPECT_EQ(DigestOf(Bytes(v.message)), v.digest) << "MD5(\"" << v.message << "\")";
  }
}

struct Boundary {
  size_t length;
  const char* digest;  // of Pattern(length), from an independent implementation
};

// Lengths where the padding needs one block or spills into a second, and
// where whole blocks meet the remainder.
constexpr Boundary kBoundaries[] = {
    {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  // padding and length fit the last block
    {56, "46c9907fc908ee68b1e7b8e71286a518"},  // the length no longer fits: one more block
    {63, "a62f6d59e837867693f042f5b8f5a236"},
    {64, "7160b8fb5e9e4023d549c3971fbaeead"},  // exactly one block of message
    {65, "70bd662e7aefbda85a0f7244167b7897"},
    {119, "e84905d4214f4d1ca56c2cdcc152b143"},
    {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
    {128, "10b2da1a82f16d99a81a7203fe9f02cb"},
    {129, "03fefbbcebe2959cf2270241aafe0250"},
};

TEST(Md5, LengthsAroundBlockBoundaries) {
  for (const Boundary& b : kBoundaries) {
    EXPECT_EQ(DigestOf(Pattern(b.length)), b.digest) << "length " << b.length;
  }
}

// The same message fed in pieces of every size from 1 to 65 gives the digest
// of the message fed at once: the carry of a partial block between calls.
TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
  for (const Boundary& b : kBoundaries) {
    const std::vector<uint8_t> message = Pattern(b.length);
    for (size_t piece = 1; piece <= 65; ++piece) {
      Md5 md5;
      for (size_t at = 0; at < message.size(); at += piece) {
        const size_t n = std::min(piece, message.size() - at);
        md5.Update(message.data() + at, static_cast<uint32_t>(n));
      }
      uint8_t digest[Md5::kDigestSize];
      md5.Final(digest);
      EXPECT_EQ(Hex(digest), b.digest) << "length " << b.length << " in pieces of " << piece;
    }
  }
}

TEST(Md5, EmptyUpdatesChangeNothingAndFinalStartsAnewMessage) {
  Md5 md5;
  md5.Update(nullptr, 0);
  const std::vector<uint8_t> abc = Bytes("abc");
  md5.Update(abc.data(), 1);
  md5.Update(abc.data() + 1, 0);
  md5.Update(abc.data() + 1, 2);
  uint8_t digest[Md5::kDigestSize];
  md5.Final(digest);
  EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");

  // Final left the object ready for the next message.
  md5.Update(abc.data(), 1);
  md5.Final(digest);
  EXPECT_EQ(Hex(digest), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(Md5, MillionTimesA) {
  const std::vector<uint8_t> message(1000000, 'a');
  EXPECT_EQ(DigestOf(message), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
}  // namespace ConcordNs
