// SPDX-License-Identifier: MIT
// The policy's borrowed, read-only view of itself, handed to the condition
// table and the conditions with every call. Not a component interface: no
// root operations, no reference count.
#ifndef CONCORD_POLICY_CONCORD_INFO_H_
#define CONCORD_POLICY_CONCORD_INFO_H_

#include <cstdint>

namespace ConcordNs {

struct IimDigestPaths;

class ConcordInfo {
 public:
  virtual uint32_t GetMode() = 0;
  virtual uint32_t GetFormatCode() = 0;
  // The digest paths of the selected table's family, or null: the digest
  // comparison then parses them itself.
  virtual const IimDigestPaths* GetDigestPaths() { return nullptr; }

 protected:
  ~ConcordInfo() = default;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONCORD_INFO_H_
