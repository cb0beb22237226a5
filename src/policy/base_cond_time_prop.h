// SPDX-License-Identifier: MIT
// A date property split across the forms: Exif keeps a date-time text and
// the fraction of a second in a second tag, and the clock's zone in an
// offset tag (a clock without one names no zone); IPTC a date dataset and a
// time dataset with its own zone; XMP one ISO 8601 text. A read takes the
// form the read precedence prefers and re-expresses it in the zone of the
// asked form; a write combines the new field with its companion and writes
// the one combined value, at its own clock and zone, into every form.
#ifndef CONCORD_POLICY_BASE_COND_TIME_PROP_H_
#define CONCORD_POLICY_BASE_COND_TIME_PROP_H_

#include <cstdint>
#include <optional>

#include "policy/general_property.h"
#include "policy/time_value.h"

namespace ConcordNs {

class BaseCondTimeProp final : public ConditionBase {
 public:
  explicit BaseCondTimeProp(const ConditionRow& row) : ConditionBase(row) {}

  // The query names one part of the date; any other query (the Exif offset
  // tag's own path among them) is CONCORD_E_NOTMINE. A read that fails
  // leaves value as it was.
  int32_t Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
               CmxVariant_i* value) override;
  int32_t Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                CmxVariant_i* value) override;
  int32_t Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info) override;

  // The zone a form already uses in this file: that of the date text stored
  // at form_path; else (also for a null path, a missing item, a value that
  // is not text or a text that is no date or names no zone) ZoneWithoutText
  // for a value with a zone.
  int32_t GetZoneOffset(CmxMetadataStore_i* store, CmxPathBlockList_i* form_path);

 private:
  // Which of the date's five pieces a query names; each has one path.
  enum DatePart : int32_t {
    kPartNone = 0,
    kPartExifDate = 1,
    kPartExifSubSeconds = 2,
    kPartIptcDate = 3,
    kPartIptcTime = 4,
    kPartXmp = 5,
  };

  bool HasExif() const { return PathAt(kExifPath) && PathAt(kExifSubSecondPath); }
  // The zone of the Exif clock: that of the offset tag when it holds
  // "+hh:mm" or "-hh:mm", else none (the clock names no zone).
  std::optional<int32_t> ExifZone(CmxMetadataStore_i* store);
  // The zone for a form that holds none: the Exif date's offset when the
  // file has both, else the computer's standard zone for a value that has a
  // zone; a zoneless value is given none (the computer's is never made up
  // for it).
  std::optional<int32_t> ZoneWithoutText(CmxMetadataStore_i* store, const TimeValue& value);
  // The zone the value is shown in through the form whose date text lies
  // at form_path: the text's own zone, else ZoneWithoutText.
  std::optional<int32_t> ZoneOfForm(CmxMetadataStore_i* store, CmxPathBlockList_i* form_path,
                                    const TimeValue& value);
  bool HasIptc() const { return PathAt(kIptcPath) && PathAt(kIptcTimePath); }
  CmxPathBlockList_i* PathOf(DatePart part) const;
  DatePart SelectPart(CmxPathBlockList_i* query, CmxMetadataStore_i* store);

  // The value of the form the read precedence chooses, as it is written
  // there (its own zone). zone_path receives the path whose date text gave
  // the zone (what GetZoneOffset would read there), or null when the zone
  // came from no text. xmp_read receives the XMP date as the precedence
  // read it (null when it was not read).
  int32_t ReadSourceValue(CmxMetadataStore_i* store, ConcordInfo* info, TimeValue* out,
                          CmxPathBlockList_i** zone_path, mxCOMNs::CmxPtr<CmxVariant_i>* xmp_read);
  // What a read of one date field (DatePart) gives, before it is
  // formatted: the Exif fields keep the value's own clock and zone (what
  // the Exif form holds or is written with), the others are re-expressed
  // in the asked form's zone unless the mode is read-only.
  int32_t ReadPartValue(DatePart part, CmxMetadataStore_i* store, ConcordInfo* info,
                        TimeValue* out);
  // The text of value as the given field would receive it: a sub-second
  // field takes fraction digits, every other field any of the date texts.
  static int32_t ConvertPartText(DatePart part, CmxVariant_i* value, TimeValue* out);
  // The companion field as this condition reads it: what its text holds,
  // with the zone (or none) of the value it was read from.
  int32_t ReadCompanion(DatePart companion, CmxMetadataStore_i* store, ConcordInfo* info,
                        TimeValue* out);

  // The form writers, each writing the value at its own clock and zone.
  // Each answers CONCORD_S_NOTHING when the condition lacks the form; the
  // XMP and IPTC writers write only into a file that has the form. Every
  // writer refuses the read-only mode with CONCORD_E_NOTALLOWED. The Exif
  // writer sets the offset tag to the value's zone, or removes it for a
  // zoneless value; it and the IPTC writer fail when any of their writes
  // fails.
  int32_t WriteExifForm(CmxMetadataStore_i* store, ConcordInfo* info, const TimeValue& value);
  int32_t WriteExifOffset(CmxMetadataStore_i* store, const TimeValue& value);
  int32_t WriteXmpForm(CmxMetadataStore_i* store, ConcordInfo* info, const TimeValue& value);
  int32_t WriteIptcForm(CmxMetadataStore_i* store, ConcordInfo* info, const TimeValue& value);
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_BASE_COND_TIME_PROP_H_
