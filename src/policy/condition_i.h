// SPDX-License-Identifier: MIT
// The three request handlers every condition answers. A condition that does
// not own a request answers CONCORD_E_NOTMINE, so the table asks the next.
#ifndef CONCORD_POLICY_CONDITION_I_H_
#define CONCORD_POLICY_CONDITION_I_H_

#include <cstdint>

#include "concord/concord.h"
#include "policy/concord_info.h"

class Condition_i {
 public:
  // value receives the property; what it holds after a failure is
  // unspecified (normally empty).
  virtual int32_t Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                       ConcordNs::ConcordInfo* info, CmxVariant_i* value) = 0;
  // value is borrowed and never changed.
  virtual int32_t Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                        ConcordNs::ConcordInfo* info, CmxVariant_i* value) = 0;
  virtual int32_t Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                         ConcordNs::ConcordInfo* info) = 0;
  virtual ~Condition_i() = default;
};

#endif  // CONCORD_POLICY_CONDITION_I_H_
