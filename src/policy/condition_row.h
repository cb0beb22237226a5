// SPDX-License-Identifier: MIT
// What a row of the condition table says about one property: its kind (which
// algorithm reads, writes and removes it), its query paths form by form in
// the order they are parsed, and the few places where it departs from its
// kind's algorithm, as functions.
#ifndef CONCORD_POLICY_CONDITION_ROW_H_
#define CONCORD_POLICY_CONDITION_ROW_H_

#include <cstdint>

#include "concord/concord.h"

namespace ConcordNs {

class ConcordInfo;
class ConditionBase;
class ConditionTable_i;

// Where a condition keeps each of its parsed paths. A date keeps its
// date-time tag, date dataset and XMP property in the first three, so the
// read precedence weighs a date exactly as any other property.
enum PathSlot : uint8_t {
  kExifPath,           // the Exif/TIFF tag
  kIptcPath,           // the IPTC dataset
  kXmpPath,            // the XMP property
  kExifSubSecondPath,  // a date's fraction of a second
  kIptcTimePath,       // a date's IPTC time of day
  kExifOffsetPath,     // the zone of a date's Exif clock, "+hh:mm" or "-hh:mm"
  kPathSlotCount,
};

enum class ConditionKind : uint8_t {
  kGeneral,              // the general algorithm unchanged
  kLanguageAlternative,  // XMP is a language alternative: only its default item
  kTextList,             // a list of texts: an XMP array, a text in Exif and IPTC
  kDate,                 // a date split across the forms
};

// A request the row handles itself instead of its kind: value is null for a
// removal.
using RequestFn = int32_t (*)(ConditionBase& condition, CmxPathBlockList_i* query,
                              CmxMetadataStore_i* store, ConcordInfo* info, CmxVariant_i* value);
using SynchronizeFn = int32_t (*)(ConditionBase& condition, CmxMetadataStore_i* store,
                                  ConcordInfo* info, ConditionTable_i* table);

struct RowPath {
  PathSlot slot = kExifPath;
  const char16_t* text = nullptr;  // null: no more paths
};

struct ConditionRow {
  uint32_t index = 0;  // in the table; index 0 is asked first
  const char* name = "";
  ConditionKind kind = ConditionKind::kGeneral;
  // In the order they are parsed; a form without a path has no entry.
  RowPath paths[kPathSlotCount] = {};
  // The Exif tag lies in the first image directory: a write that may not
  // create the Exif form asks for "/$(IFD)" instead of "/$(EXIF)".
  bool exif_in_ifd0 = false;
  // Departures from the kind's algorithm; null where there is none.
  RequestFn read = nullptr;
  RequestFn write = nullptr;
  RequestFn remove = nullptr;
  SynchronizeFn synchronize = nullptr;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_ROW_H_
