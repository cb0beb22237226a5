// SPDX-License-Identifier: MIT
// The IPTC digest: the MD5 value of the serialised IIM block, kept in the
// store as "/$(IIM-HASH)". Computing it, comparing it with the IIM data in
// the file, refreshing it and removing it together with the IIM block.
#ifndef CONCORD_POLICY_IIM_DIGEST_H_
#define CONCORD_POLICY_IIM_DIGEST_H_

#include <cstdint>

#include "concord/concord.h"
#include "policy/md5.h"
#include "runtime/com_ptr.h"

namespace mxCOMNs {
class CmxQueryParser;
}

namespace ConcordNs {

// Answers of CompareIimDigest.
enum IimDigestState : int32_t {
  IIM_DIGEST_NONE = 0,        // no digest item was read
  IIM_DIGEST_UNREADABLE = 1,  // a digest item exists, but the IIM data could not be digested
  IIM_DIGEST_DIFFERS = 2,     // the stored digest and the IIM data's differ
  IIM_DIGEST_MATCHES = 3,     // the two are equal
};

inline constexpr uint32_t kIimDigestSize = Md5::kDigestSize;

// Serialises block into a new memory stream and digests what can be read
// from the stream's position after the call. Failures of the stream, the
// serialisation and the read pass through; a zero-byte serialisation fails
// with MX_E_POINTER. CONCORD_E_POINTER for a null block.
int32_t ComputeIimDigest(CmxIimBlock_i* block, uint8_t (&out)[kIimDigestSize]);

// How the stored digest relates to the file's IIM data. list is scratch: its
// content is replaced. Every failure is one of the answers.
int32_t CompareIimDigest(CmxMetadataStore_i* store, mxCOMNs::CmxQueryParser* parser,
                         CmxPathBlockList_i* list);

// "/$(IIM-HASH)" and "/$(IPTC)" parsed once for a family, so that reads
// weighing IPTC against another form need not parse both on every read.
struct IimDigestPaths {
  const void* family = nullptr;  // the macro table they were parsed with
  mxCOMNs::CmxPtr<CmxPathBlockList_i> digest;
  mxCOMNs::CmxPtr<CmxPathBlockList_i> iim;

  // Parses both for the format; on failure (a family without the macros,
  // or out of memory) the paths stay empty and the failure is returned.
  int32_t Parse(uint32_t format_code);
};

// The same answers over the paths parsed once; for a store of another
// family (or empty paths) the paths are parsed for the store instead.
int32_t CompareIimDigest(CmxMetadataStore_i* store, const IimDigestPaths& paths);

// Refreshes or removes the digest as the IIM block's change flags ask;
// nothing is written for a file without IIM data.
int32_t UpdateIimDigest(CmxMetadataStore_i* store);

// Removes the IIM block and the digest. Only parse failures are reported.
int32_t RemoveIimAndDigest(CmxMetadataStore_i* store);

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_IIM_DIGEST_H_
