// SPDX-License-Identifier: MIT
// A property that is a list of texts: an array in XMP, one text with the
// items separated by "; " in Exif, and in IPTC one dataset per item (a
// single text when there is one item). Values are reshaped on the way into
// each form and on the way out to the queried one.
#ifndef CONCORD_POLICY_BASE_COND_STR_COLLECTION_H_
#define CONCORD_POLICY_BASE_COND_STR_COLLECTION_H_

#include <cstdint>

#include "policy/general_property.h"

namespace ConcordNs {

class BaseCondStrCollection final : public ConditionBase {
 public:
  explicit BaseCondStrCollection(const ConditionRow& row) : ConditionBase(row) {}

  // Replaces a text array by one text, the items separated by "; " (the
  // empty array gives the empty text), as other programs write Exif's
  // lists. MX_E_FAIL for any other value.
  static int32_t Join(CmxVariant_i* value);
  // Replaces a text by the array of its pieces between ";", each without
  // the blanks around it: every piece before a ";" is an item, even an
  // empty one; the piece after the last is one only when not empty. A text
  // with no item at all (the empty text) is left as it is with
  // MX_S_UNCHANGED. MX_E_FAIL for any other value.
  static int32_t Split(CmxVariant_i* value);

  // The IPTC items win a changed IPTC block unless the other form still
  // agrees with them: they are the first items of XMP's array, or of Exif's
  // text split at ";" (all of them, or a list cut short by a writer that
  // kept only the first item).
  bool PreferXmpOverIptc(CmxVariant_i* xmp_value, CmxVariant_i* iptc_value) override;
  bool PreferExifOverIptc(CmxVariant_i* exif_value, CmxVariant_i* iptc_value) override;

  // Reshapes the value into the queried form's shape; for an XMP query with
  // item indexes answered by Exif or IPTC, picks those items.
  int32_t AdjustReadValue(CmxVariant_i* value, CmxPathBlockList_i* query, ReadSource source,
                          uint32_t query_block_count) override;

  // Exif gets one joined text, XMP an array, IPTC every item (one text
  // when there is one). Values that are neither a text nor a text array
  // give no converted value.
  int32_t ConvertForForm(CmxVariant_i* value, CmxVariant_i** converted, MetadataForm form) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_BASE_COND_STR_COLLECTION_H_
