// SPDX-License-Identifier: MIT
// The condition for the creators: the Artist tag, the IPTC by-line and the XMP sequence.
#ifndef CONCORD_POLICY_CONDITION_CREATOR_H_
#define CONCORD_POLICY_CONDITION_CREATOR_H_

#include <cstdint>

#include "policy/base_cond_str_collection.h"

namespace ConcordNs {

class CConditionCreator final : public GeneralPattern<BaseCondStrCollection> {
 public:
  // The Artist tag lives in the first image directory, so that directory's
  // presence, not the Exif sub-directory's, tells whether the file has the
  // Exif form: otherwise removing the creators through IPTC or XMP from a file
  // without an Exif sub-directory would leave the Artist tag to be read back.
  CConditionCreator() : GeneralPattern(/*exif_in_ifd0=*/true) {}

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_CREATOR_H_
