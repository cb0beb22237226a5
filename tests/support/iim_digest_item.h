// SPDX-License-Identifier: MIT
// Puts an IPTC digest item into a MemoryStore the way a host delivers it:
// "/$(IIM-HASH)" as 16 Undefined bytes. With the IIM block's bytes this gives
// a matching digest; with any other bytes a differing one.
#ifndef CONCORD_TESTS_SUPPORT_IIM_DIGEST_ITEM_H_
#define CONCORD_TESTS_SUPPORT_IIM_DIGEST_ITEM_H_

#include <array>
#include <cstdint>
#include <vector>

#include "support/memory_store.h"

namespace concord_test {

using Digest = std::array<uint8_t, 16>;

// The MD5 digest of bytes.
Digest DigestOf(const std::vector<uint8_t>& bytes);
// Stores the digest of bytes as the digest item.
int32_t StoreIimDigestOf(MemoryStore& store, const std::vector<uint8_t>& bytes);
// Stores the given 16 bytes as the digest item.
int32_t StoreIimDigest(MemoryStore& store, const Digest& digest);

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_IIM_DIGEST_ITEM_H_
