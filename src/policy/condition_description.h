// SPDX-License-Identifier: MIT
// The condition for the image description; its Exif tag lies in the first image directory.
#ifndef CONCORD_POLICY_CONDITION_DESCRIPTION_H_
#define CONCORD_POLICY_CONDITION_DESCRIPTION_H_

#include <cstdint>

#include "policy/base_cond_lang_selectable.h"

namespace ConcordNs {

class CConditionDescription final : public BaseCondLangSelectable {
 public:
  CConditionDescription() : BaseCondLangSelectable(/*exif_in_ifd0=*/true) {}

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_DESCRIPTION_H_
