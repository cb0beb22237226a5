// SPDX-License-Identifier: MIT
// A property whose XMP form is a language alternative: only the
// default-language item has counterparts in the other forms, so a query for
// any other language is left to the host.
#ifndef CONCORD_POLICY_BASE_COND_LANG_SELECTABLE_H_
#define CONCORD_POLICY_BASE_COND_LANG_SELECTABLE_H_

#include <cstdint>

#include "policy/general_property.h"

namespace ConcordNs {

class BaseCondLangSelectable final : public ConditionBase {
 public:
  explicit BaseCondLangSelectable(const ConditionRow& row) : ConditionBase(row) {}

  // The general comparison, and where the condition's block is a language
  // alternative the query's language must be the same one: compared without
  // regard to the case of ASCII letters, a missing language counting as
  // "x-default".
  bool MatchesPath(CmxPathBlockList_i* condition_path, CmxPathBlockList_i* query,
                   CmxMetadataStore_i* store, uint32_t* block_count) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_BASE_COND_LANG_SELECTABLE_H_
