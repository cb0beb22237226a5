// SPDX-License-Identifier: MIT
// The fourteen properties, one row each, in the order the table asks them:
// the kind of property, its query paths form by form in the order they are
// parsed, and where it departs from its kind's algorithm. Each departure is
// a small function right above the rows. A date's Exif offset tag
// (OffsetTime, OffsetTimeOriginal, OffsetTimeDigitized) gives the zone of
// its Exif clock; requests through the offset tag itself are the host's.
#include "policy/conditions.h"

#include <string>

#include "policy/base_cond_lang_selectable.h"
#include "policy/base_cond_str_collection.h"
#include "policy/base_cond_time_prop.h"
#include "policy/date_time_format.h"
#include "policy/general_property.h"
#include "policy/store_access.h"
#include "policy/system_time.h"
#include "policy/time_value.h"
#include "query/query_parser.h"
#include "runtime/bad_num_cast.h"
#include "values/change_type.h"
#include "values/num_cast.h"

namespace ConcordNs {
namespace {

// --- Orientation and the GPS location: recorded, and left to the host ---

int32_t LeaveToHost(ConditionBase&, CmxPathBlockList_i*, CmxMetadataStore_i*, ConcordInfo*,
                    CmxVariant_i*) {
  return CONCORD_E_NOTMINE;
}

// --- The rating: the XMP property only, held to -1 to 5 both ways ---

constexpr float kLowestRating = -1.0f;
constexpr float kHighestRating = 5.0f;

bool IsRatingQuery(ConditionBase& rating, CmxPathBlockList_i* query, CmxMetadataStore_i* store) {
  return query != nullptr && query->GetRootKind() == CMX_ROOT_XMP &&
         rating.MatchesPath(rating.PathAt(kXmpPath), query, store, nullptr);
}

// The stored rating as text, clamped to the range, in the caller's own
// variant (it is the read's output); the stored item is left as it is.
int32_t ReadRating(ConditionBase& rating, CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                   ConcordInfo* info, CmxVariant_i* value) {
  if (!IsRatingQuery(rating, query, store)) return CONCORD_E_NOTMINE;
  if (value == nullptr) return CONCORD_E_POINTER;
  // The query is the rating's own path: its one form is read at the query.
  int32_t hr = rating.ReadForms(store, query, info, rating.Paths(), value, nullptr);
  if (CMX_FAILED(hr)) return hr;
  hr = ThrowIfOutOfMemory(mxCOMNs::ChangeType(value, CMX_VT_FLOAT));
  if (CMX_FAILED(hr)) return hr;
  float number = 0.0f;
  hr = value->GetFloat(&number);
  if (CMX_FAILED(hr)) return hr;
  if (number > kHighestRating || number < kLowestRating) {
    value->Clear();
    hr = ThrowIfOutOfMemory(
        value->SetFloat(number > kHighestRating ? kHighestRating : kLowestRating));
    if (CMX_FAILED(hr)) return hr;
  }
  return ThrowIfOutOfMemory(mxCOMNs::ChangeType(value, CMX_VT_TEXT));
}

// value must be a text holding exactly one number; the number, clamped to
// the range, is written as text at the queried path and nowhere else.
// CONCORD_E_TYPEMISMATCH for another type, CONCORD_E_BADNUMBER for a text
// that is not one number. value itself is never changed.
int32_t WriteRating(ConditionBase& rating, CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                    ConcordInfo*, CmxVariant_i* value) {
  if (!IsRatingQuery(rating, query, store)) return CONCORD_E_NOTMINE;
  if (store == nullptr || value == nullptr) return CONCORD_E_POINTER;
  // The host asked to hear of every rating write before anything is judged;
  // its answer has no bearing on the write.
  store->PrepareRatingWrite();

  int32_t hr = rating.CheckUpdateOnly(store, query);
  if (hr == CONCORD_S_SKIPPED || CMX_FAILED(hr)) return hr;

  uint16_t type = CMX_VT_EMPTY;
  hr = value->GetType(&type);
  if (CMX_FAILED(hr)) return hr;
  if (type != CMX_VT_TEXT) return CONCORD_E_TYPEMISMATCH;
  const char16_t* text = nullptr;
  hr = value->GetText(&text);
  if (text == nullptr) return hr;

  float number = 0.0f;
  try {
    number = mxUtilNs::num_cast::to_float(text);
  } catch (const mxUtilNs::bad_num_cast&) {
    return CONCORD_E_BADNUMBER;
  }

  // The clamping and the conversion work on a copy.
  const VariantRef stored = NewVariant();
  if (number > kHighestRating || number < kLowestRating) {
    hr = stored->SetFloat(number > kHighestRating ? kHighestRating : kLowestRating);
  } else {
    hr = stored->SetText(text);
  }
  if (CMX_FAILED(ThrowIfOutOfMemory(hr))) return hr;
  hr = ThrowIfOutOfMemory(mxCOMNs::ChangeType(stored.get(), CMX_VT_TEXT));
  if (CMX_FAILED(hr)) return hr;
  // The one form of the rating, at exactly the queried path, through a
  // view like every other store access: the query may be a list the policy
  // keeps for later requests, whose cursor the store must not move.
  return SetValueAt(store, query, stored.get());
}

int32_t RemoveRating(ConditionBase& rating, CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                     ConcordInfo*, CmxVariant_i*) {
  if (!IsRatingQuery(rating, query, store)) return CONCORD_E_NOTMINE;
  if (store == nullptr) return CONCORD_E_POINTER;
  return RemoveValueAt(store, query);
}

// --- The dates' synchronisations ---

// Only JPEG and TIFF files have dates to bring into step.
bool SynchronizesDates(CmxMetadataStore_i* store) {
  const uint32_t family = store->GetFormatCode() & 0xff00u;
  return family == 0x200 || family == 0x300;
}

const char16_t* XmpPathText(const ConditionRow& row) {
  for (const RowPath& path : row.paths) {
    if (path.text == nullptr) break;
    if (path.slot == kXmpPath) return path.text;
  }
  return nullptr;
}

// The policy's view with the read-only mode: a read through it gives a date
// in the zone its source form holds it in (or without one), so that writing
// it back leaves that form's clock as it is.
class OwnZoneInfo final : public ConcordInfo {
 public:
  explicit OwnZoneInfo(ConcordInfo* info) : info_(info) {}
  uint32_t GetMode() override { return CMX_MODE_READ_ONLY; }
  uint32_t GetFormatCode() override { return info_->GetFormatCode(); }
  const IimDigestPaths* GetDigestPaths() override { return info_->GetDigestPaths(); }

 private:
  ConcordInfo* info_;
};

// Fills the XMP creation date in when it is missing: from the other forms,
// or from the digitising date when no form holds a creation date.
// CONCORD_I_SYNCFAILED when there is no date to copy.
int32_t SynchronizeCreationDate(ConditionBase& created, CmxMetadataStore_i* store,
                                ConcordInfo* info, ConditionTable_i* table) {
  if (store == nullptr || info == nullptr) return CONCORD_E_POINTER;
  CmxPathBlockList_i* const xmp = created.PathAt(kXmpPath);
  if (!SynchronizesDates(store) || xmp == nullptr) return CONCORD_I_NOSYNC;
  const VariantRef value = NewVariant();
  if (CMX_SUCCEEDED(GetValueAt(store, xmp, value.get()))) return CONCORD_I_NOSYNC;

  // The other forms hold the date: write it back through XMP, which brings
  // every form into step.
  OwnZoneInfo own_zone(info);
  int32_t hr = created.Read(xmp, store, &own_zone, value.get());
  if (CMX_SUCCEEDED(hr)) return created.Write(xmp, store, info, value.get());

  // No creation date anywhere: the digitising date stands in for it, read
  // through its own XMP path as the store's format spells it.
  ConditionBase* digitized = table != nullptr ? table->GetCondition(kDateDigitized) : nullptr;
  if (digitized == nullptr) return CONCORD_I_SYNCFAILED;
  const PathRef digitized_path = NewList();
  mxCOMNs::CmxQueryParser parser;
  hr = ParseFor(store, XmpPathText(digitized->Row()), digitized_path.get(), parser);
  if (CMX_SUCCEEDED(hr)) {
    hr = digitized->Read(digitized_path.get(), store, &own_zone, value.get());
  }
  if (CMX_SUCCEEDED(hr)) hr = created.Write(xmp, store, info, value.get());
  return CMX_FAILED(hr) ? CONCORD_I_SYNCFAILED : hr;
}

// Stamps the modification date with the current time, in the computer's
// zone, through the XMP path: every form gets the local clock and its
// offset.
int32_t StampModificationDate(ConditionBase& modified, CmxMetadataStore_i* store, ConcordInfo* info,
                              ConditionTable_i*) {
  if (store == nullptr || info == nullptr) return CONCORD_E_POINTER;
  if (!SynchronizesDates(store)) return CONCORD_I_NOSYNC;
  const TimeValue now = InZone(CurrentUtcTime(), WholeMinutes(SystemZoneOffset()));
  BrokenDownTime fields;
  if (!TimeValueToFields(now, fields)) return MX_E_FAIL;
  const VariantRef value = TextVariant(FormatXmpDate(fields).c_str());
  const PathRef path = NewList();
  mxCOMNs::CmxQueryParser parser;
  const int32_t hr = ParseFor(store, XmpPathText(modified.Row()), path.get(), parser);
  if (CMX_FAILED(hr)) return hr;
  return modified.Write(path.get(), store, info, value.get());
}

// --- The rows ---

using Kind = ConditionKind;

constexpr ConditionRow kRows[kConditionCount] = {
    {.index = kRating,
     .name = "rating",
     .kind = Kind::kGeneral,
     .paths = {{kXmpPath, u"/$(XMP)/xmp:Rating"}},
     .read = ReadRating,
     .write = WriteRating,
     .remove = RemoveRating},
    {.index = kDescription,
     .name = "description",
     .kind = Kind::kLanguageAlternative,
     .paths = {{kIptcPath, u"/$(IPTC)/{int=120}"},
               {kXmpPath, u"/$(XMP)/<xmpalt>dc:description['x-default']"},
               {kExifPath, u"/$(IFD)/{ushort=270}"}},
     .exif_in_ifd0 = true},
    {.index = kKeywords,
     .name = "keywords",
     .kind = Kind::kTextList,
     .paths = {{kIptcPath, u"/$(IPTC)/{int=25}"}, {kXmpPath, u"/$(XMP)/<xmpbag>dc:subject"}}},
    {.index = kOrientation,
     .name = "orientation",
     .kind = Kind::kGeneral,
     .paths = {{kExifPath, u"/$(IFD)/{uint=0x0112}"}},
     .read = LeaveToHost,
     .write = LeaveToHost,
     .remove = LeaveToHost},
    // The Artist tag lives in the first image directory, so that directory's
    // presence, not the Exif sub-directory's, tells whether the file has the
    // Exif form: otherwise removing the creators through IPTC or XMP from a
    // file without an Exif sub-directory would leave the Artist tag behind.
    {.index = kCreator,
     .name = "creator",
     .kind = Kind::kTextList,
     .paths = {{kExifPath, u"/$(IFD)/{uint=0x013b}"},
               {kIptcPath, u"/$(IPTC)/{int=80}"},
               {kXmpPath, u"/$(XMP)/<xmpseq>dc:creator"}},
     .exif_in_ifd0 = true},
    // The copyright tag is addressed in the Exif sub-directory only.
    {.index = kCopyright,
     .name = "copyright",
     .kind = Kind::kLanguageAlternative,
     .paths = {{kExifPath, u"/$(EXIF)/{uint=0x8298}"},
               {kIptcPath, u"/$(IPTC)/{int=116}"},
               {kXmpPath, u"/$(XMP)/<xmpalt>dc:rights['x-default']"}}},
    {.index = kDateTime,
     .name = "date_time",
     .kind = Kind::kDate,
     .paths = {{kExifPath, u"/$(EXIF)/{uint=0x9003}"},
               {kExifSubSecondPath, u"/$(EXIF)/{uint=0x9291}"},
               {kIptcPath, u"/$(IPTC)/{int=55}"},
               {kIptcTimePath, u"/$(IPTC)/{int=60}"},
               {kXmpPath, u"/$(XMP)/photoshop:CreateDate"},
               {kExifOffsetPath, u"/$(EXIF)/{uint=0x9011}"}},
     .synchronize = SynchronizeCreationDate},
    {.index = kDateDigitized,
     .name = "date_digitized",
     .kind = Kind::kDate,
     .paths = {{kExifPath, u"/$(EXIF)/{uint=0x9004}"},
               {kExifSubSecondPath, u"/$(EXIF)/{uint=0x9292}"},
               {kIptcPath, u"/$(IPTC)/{int=62}"},
               {kIptcTimePath, u"/$(IPTC)/{int=63}"},
               {kXmpPath, u"/$(XMP)/photoshop:DateCreated"},
               {kExifOffsetPath, u"/$(EXIF)/{uint=0x9012}"}}},
    // No IPTC form; the date tag lies in the first image directory, its
    // fraction and its offset in the Exif sub-directory.
    {.index = kModDate,
     .name = "mod_date",
     .kind = Kind::kDate,
     .paths = {{kExifPath, u"/$(IFD)/{uint=0x0132}"},
               {kExifSubSecondPath, u"/$(EXIF)/{uint=0x9290}"},
               {kXmpPath, u"/$(XMP)/xmp:ModifyDate"},
               {kExifOffsetPath, u"/$(EXIF)/{uint=0x9010}"}},
     .synchronize = StampModificationDate},
    {.index = kLocationCreated,
     .name = "location_created",
     .kind = Kind::kGeneral,
     .paths = {{kExifPath, u"/$(GPS)/{uint=0x8825}"}},
     .read = LeaveToHost,
     .write = LeaveToHost,
     .remove = LeaveToHost},
    {.index = kCity,
     .name = "city",
     .kind = Kind::kGeneral,
     .paths = {{kIptcPath, u"/$(IPTC)/{int=90}"}, {kXmpPath, u"/$(XMP)/photoshop:City"}}},
    {.index = kCountry,
     .name = "country",
     .kind = Kind::kGeneral,
     .paths = {{kIptcPath, u"/$(IPTC)/{int=101}"}, {kXmpPath, u"/$(XMP)/photoshop:Country"}}},
    {.index = kState,
     .name = "state",
     .kind = Kind::kGeneral,
     .paths = {{kIptcPath, u"/$(IPTC)/{int=95}"}, {kXmpPath, u"/$(XMP)/photoshop:State"}}},
    {.index = kSublocation,
     .name = "sublocation",
     .kind = Kind::kGeneral,
     .paths = {{kIptcPath, u"/$(IPTC)/{int=92}"}, {kXmpPath, u"/$(XMP)/Iptc4xmpCore:Location"}}},
};

constexpr bool RowsAreInIndexOrder() {
  for (uint32_t i = 0; i < kConditionCount; ++i) {
    if (kRows[i].index != i) return false;
  }
  return true;
}
static_assert(RowsAreInIndexOrder());

}  // namespace

std::span<const ConditionRow> ConditionRows() { return kRows; }

std::unique_ptr<ConditionBase> CreateCondition(const ConditionRow& row) {
  switch (row.kind) {
    case ConditionKind::kLanguageAlternative:
      return std::make_unique<BaseCondLangSelectable>(row);
    case ConditionKind::kTextList:
      return std::make_unique<BaseCondStrCollection>(row);
    case ConditionKind::kDate:
      return std::make_unique<BaseCondTimeProp>(row);
    case ConditionKind::kGeneral:
      break;
  }
  return std::make_unique<ConditionBase>(row);
}

}  // namespace ConcordNs
