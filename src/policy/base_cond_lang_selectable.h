// SPDX-License-Identifier: MIT
// A general property whose XMP form is a language alternative: only the
// default-language item has counterparts in the other forms, so a query for
// any other language is left to the host.
#ifndef CONCORD_POLICY_BASE_COND_LANG_SELECTABLE_H_
#define CONCORD_POLICY_BASE_COND_LANG_SELECTABLE_H_

#include <cstdint>

#include "policy/base_cond_general_prop.h"

namespace ConcordNs {

class BaseCondLangSelectable : public BaseCondGeneralProp {
 public:
  ~BaseCondLangSelectable() override = default;

  // The general comparison, and where the condition's block is a language
  // alternative the query's language must be the same one: compared without
  // regard to the case of ASCII letters, a missing language counting as
  // "x-default".
  bool MatchesPath(CmxPathBlockList_i* condition_path, CmxPathBlockList_i* query,
                   CmxMetadataStore_i* store, uint32_t* block_count) override;

  // The general pattern.
  int32_t Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
               CmxVariant_i* value) override;
  int32_t Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                CmxVariant_i* value) override;
  int32_t Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info) override;

 protected:
  explicit BaseCondLangSelectable(bool exif_in_ifd0 = false) : BaseCondGeneralProp(exif_in_ifd0) {}
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_BASE_COND_LANG_SELECTABLE_H_
