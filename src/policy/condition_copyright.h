// SPDX-License-Identifier: MIT
// The condition for the copyright notice; its Exif tag lies in the Exif sub-directory.
#ifndef CONCORD_POLICY_CONDITION_COPYRIGHT_H_
#define CONCORD_POLICY_CONDITION_COPYRIGHT_H_

#include <cstdint>

#include "policy/base_cond_lang_selectable.h"

namespace ConcordNs {

class CConditionCopyright final : public BaseCondLangSelectable {
 public:
  CConditionCopyright() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_COPYRIGHT_H_
