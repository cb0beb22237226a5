// SPDX-License-Identifier: MIT
// Needs the library's MD5 (policy); only suites linking the policy use it.
#include "support/iim_digest_item.h"

#include "policy/md5.h"

namespace concord_test {

Digest DigestOf(const std::vector<uint8_t>& bytes) {
  uint8_t digest[ConcordNs::Md5::kDigestSize];
  ConcordNs::ComputeMd5(bytes.data(), bytes.size(), digest);
  Digest out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = digest[i];
  return out;
}

int32_t StoreIimDigestOf(MemoryStore& store, const std::vector<uint8_t>& bytes) {
  return StoreIimDigest(store, DigestOf(bytes));
}

int32_t StoreIimDigest(MemoryStore& store, const Digest& digest) {
  return store.PutBytes(u"/$(IIM-HASH)", std::vector<uint8_t>(digest.begin(), digest.end()),
                        CMX_VT_UNDEFINED | CMX_VT_ARRAY);
}

}  // namespace concord_test
