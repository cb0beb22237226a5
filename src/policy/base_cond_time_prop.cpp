// SPDX-License-Identifier: MIT
// Every date passes through one TimeValue: texts are converted on the way
// in, combined and re-zoned as values, and formatted again for each form on
// the way out, so no form's text is ever copied into another form.
#include "policy/base_cond_time_prop.h"

#include <optional>
#include <string>

#include "policy/date_time_format.h"
#include "policy/date_time_parser.h"
#include "policy/store_access.h"
#include "policy/system_time.h"
#include "query/query_parser.h"

namespace ConcordNs {
namespace {

using mxCOMNs::CmxQueryParser;

constexpr int64_t kSecondsPerDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The date alone: midnight of the value's own day, no fraction, no zone.
TimeValue DateOnly(const TimeValue& value) {
  TimeValue date;
  date.seconds = FloorDiv(value.seconds, kSecondsPerDay) * kSecondsPerDay;
  date.zoneless = true;
  return date;
}

// Seconds since the value's own midnight.
int64_t TimeOfDay(const TimeValue& value) {
  return value.seconds - FloorDiv(value.seconds, kSecondsPerDay) * kSecondsPerDay;
}

int32_t SetTextAt(CmxMetadataStore_i* store, CmxPathBlockList_i* path, const std::u16string& text) {
  return SetValueAt(store, path, TextVariant(text.c_str()).get());
}

// The text a variant holds; CONCORD_E_TYPEMISMATCH for any other value.
int32_t TextOf(CmxVariant_i* value, const char16_t** text) {
  uint16_t type = CMX_VT_EMPTY;
  if (CMX_FAILED(value->GetType(&type)) || type != CMX_VT_TEXT) return CONCORD_E_TYPEMISMATCH;
  *text = nullptr;
  if (CMX_FAILED(value->GetText(text))) return CONCORD_E_TYPEMISMATCH;
  if (*text == nullptr) *text = u"";
  return MX_S_OK;
}

// The text at path when it is there and is text; null otherwise. The
// optional parts of a date (a fraction, a time, a zone) are missing when
// they cannot be read.
const char16_t* TextAtPath(CmxMetadataStore_i* store, CmxPathBlockList_i* path,
                           VariantRef& holder) {
  if (path == nullptr) return nullptr;
  holder = NewVariant();
  if (CMX_FAILED(GetValueAt(store, path, holder.get()))) return nullptr;
  const char16_t* text = nullptr;
  return CMX_SUCCEEDED(TextOf(holder.get(), &text)) ? text : nullptr;
}

// The zone of a date text; none for no text, a text that is no date or a
// text that names no zone.
std::optional<int32_t> ZoneOfText(const char16_t* text) {
  if (text == nullptr) return std::nullopt;
  TimeValue value;
  if (CMX_FAILED(ThrowIfOutOfMemory(TextToTimeValue(text, value)))) return std::nullopt;
  if (value.zoneless) return std::nullopt;
  return value.zone;
}

// Whether the file has the form whose root is root_text. The result is the
// store's: negative when it could not tell. The root's list is made for the
// question alone, so the store is handed the list itself.
int32_t FormExists(CmxMetadataStore_i* store, const char16_t* root_text, bool* exists) {
  *exists = false;
  const PathRef root = NewList();
  CmxQueryParser parser;
  const int32_t parsed = ParseFor(store, root_text, root.get(), parser);
  if (CMX_FAILED(parsed)) return parsed;
  return ThrowIfOutOfMemory(store->Exists(root.get(), exists));
}

// One result for two writes or removals that make up one form.
int32_t FoldPair(int32_t first, int32_t second) {
  if (CMX_FAILED(first)) return first;
  return second;
}

// The removal of both items of one form.
int32_t CombinePair(int32_t first, int32_t second) {
  const bool first_ok = CMX_SUCCEEDED(first);
  const bool second_ok = CMX_SUCCEEDED(second);
  if (first_ok && second_ok) return CONCORD_S_ALLDONE;
  if (!first_ok && !second_ok) return CONCORD_E_ALLFAILED;
  return CONCORD_S_PARTIAL;
}

int32_t CombineForms(int32_t exif, int32_t xmp, int32_t iptc) {
  const int failed =
      (CMX_FAILED(exif) ? 1 : 0) + (CMX_FAILED(xmp) ? 1 : 0) + (CMX_FAILED(iptc) ? 1 : 0);
  if (failed == 0) return CONCORD_S_ALLDONE;
  if (failed == 3) return CONCORD_E_ALLFAILED;
  return CONCORD_S_PARTIAL;
}

}  // namespace

CmxPathBlockList_i* BaseCondTimeProp::PathOf(DatePart part) const {
  switch (part) {
    case kPartExifDate:
      return PathAt(kExifPath);
    case kPartExifSubSeconds:
      return PathAt(kExifSubSecondPath);
    case kPartIptcDate:
      return PathAt(kIptcPath);
    case kPartIptcTime:
      return PathAt(kIptcTimePath);
    case kPartXmp:
      return PathAt(kXmpPath);
    case kPartNone:
      break;
  }
  return nullptr;
}

BaseCondTimeProp::DatePart BaseCondTimeProp::SelectPart(CmxPathBlockList_i* query,
                                                        CmxMetadataStore_i* store) {
  if (query == nullptr) return kPartNone;
  switch (query->GetRootKind()) {
    case CMX_ROOT_IFD:
    case CMX_ROOT_EXIF:
      // A date needs both its Exif tags to be handled through either.
      if (!HasExif()) return kPartNone;
      if (MatchesPath(PathAt(kExifPath), query, store, nullptr)) return kPartExifDate;
      if (MatchesPath(PathAt(kExifSubSecondPath), query, store, nullptr)) {
        return kPartExifSubSeconds;
      }
      return kPartNone;
    case CMX_ROOT_XMP:
      return MatchesPath(PathAt(kXmpPath), query, store, nullptr) ? kPartXmp : kPartNone;
    case CMX_ROOT_IPTC:
      if (!HasIptc()) return kPartNone;
      if (MatchesPath(PathAt(kIptcPath), query, store, nullptr)) return kPartIptcDate;
      if (MatchesPath(PathAt(kIptcTimePath), query, store, nullptr)) return kPartIptcTime;
      return kPartNone;
    default:
      return kPartNone;
  }
}

int32_t BaseCondTimeProp::GetZoneOffset(CmxMetadataStore_i* store, CmxPathBlockList_i* form_path) {
  if (store == nullptr) return SystemZoneOffset();
  const std::optional<int32_t> zone = ZoneOfForm(store, form_path, TimeValue{});
  return zone ? *zone : SystemZoneOffset();
}

std::optional<int32_t> BaseCondTimeProp::ZoneOfForm(CmxMetadataStore_i* store,
                                                    CmxPathBlockList_i* form_path,
                                                    const TimeValue& value) {
  VariantRef holder;
  const std::optional<int32_t> zone = ZoneOfText(TextAtPath(store, form_path, holder));
  return zone ? zone : ZoneWithoutText(store, value);
}

std::optional<int32_t> BaseCondTimeProp::ExifZone(CmxMetadataStore_i* store) {
  VariantRef holder;
  const char16_t* text = TextAtPath(store, PathAt(kExifOffsetPath), holder);
  int32_t zone = 0;
  if (text == nullptr || !ExifOffsetToZone(text, zone)) return std::nullopt;
  return zone;
}

std::optional<int32_t> BaseCondTimeProp::ZoneWithoutText(CmxMetadataStore_i* store,
                                                         const TimeValue& value) {
  // The camera's zone, when its Exif date says which it is.
  VariantRef date;
  if (TextAtPath(store, PathAt(kExifPath), date) != nullptr) {
    if (const std::optional<int32_t> zone = ExifZone(store)) return zone;
  }
  // A date that names no zone keeps its clock rather than take the zone of
  // whichever computer reads it.
  if (value.zoneless) return std::nullopt;
  return SystemZoneOffset();
}

int32_t BaseCondTimeProp::ReadSourceValue(CmxMetadataStore_i* store, ConcordInfo* info,
                                          TimeValue* out, CmxPathBlockList_i** zone_path,
                                          VariantRef* xmp_read) {
  *zone_path = nullptr;
  const VariantRef date = NewVariant();
  // The precedence is weighed on the date paths alone; the chosen form's
  // date item arrives in date.
  ReadSource source = kReadSourceNone;
  int32_t hr = ReadForms(store, nullptr, info, Paths(), date.get(), &source, xmp_read);
  if (CMX_FAILED(hr)) return hr;
  if (source == kReadSourceNone) return MX_E_ABSENT;

  const char16_t* text = nullptr;
  hr = TextOf(date.get(), &text);
  if (CMX_FAILED(hr)) return hr;
  TimeValue value;
  hr = ThrowIfOutOfMemory(TextToTimeValue(text, value));
  if (CMX_FAILED(hr)) return hr;

  if (source == kReadSourceXmp) *zone_path = PathAt(kXmpPath);
  if (source == kReadSourceExif) {
    // The fraction lives in its own tag; a missing or malformed one is none.
    VariantRef holder;
    const char16_t* fraction = TextAtPath(store, PathAt(kExifSubSecondPath), holder);
    int32_t milliseconds = 0;
    if (fraction != nullptr) SubSecondTextToMilliseconds(fraction, milliseconds);
    value.milliseconds = milliseconds;
    // The clock is written in the zone of the offset tag; without one it
    // names no zone.
    if (const std::optional<int32_t> zone = ExifZone(store)) {
      value.zone = *zone;
      value.zoneless = false;
    }
  } else if (source == kReadSourceIptc) {
    // The date dataset gives the day; the time dataset, when it reads, its
    // time of day and the zone of both.
    value = DateOnly(value);
    VariantRef holder;
    const char16_t* time_text = TextAtPath(store, PathAt(kIptcTimePath), holder);
    TimeValue time;
    const int32_t parsed =
        time_text != nullptr ? ThrowIfOutOfMemory(TextToTimeValue(time_text, time)) : MX_E_ABSENT;
    if (CMX_SUCCEEDED(parsed)) {
      value.seconds += TimeOfDay(time);
      value.zone = time.zone;
      value.zoneless = time.zoneless;
      *zone_path = PathAt(kIptcTimePath);
    }
  }
  *out = value;
  return MX_S_OK;
}

int32_t BaseCondTimeProp::ReadPartValue(DatePart part, CmxMetadataStore_i* store, ConcordInfo* info,
                                        TimeValue* out) {
  TimeValue time;
  CmxPathBlockList_i* zone_read = nullptr;
  VariantRef xmp_read;
  const int32_t hr = ReadSourceValue(store, info, &time, &zone_read, &xmp_read);
  if (CMX_FAILED(hr)) return hr;

  // The Exif clock is the value's own: the offset tag carries its zone.
  const bool exif = part == kPartExifDate || part == kPartExifSubSeconds;
  if (!exif && info->GetMode() != CMX_MODE_READ_ONLY) {
    // Shown in the zone the asked form already uses, or the computer's.
    // When the value came from that very form, its text was just read and
    // gave the value its zone (or none): it is shown as it is. Likewise the
    // XMP date the precedence read a moment ago is the text ZoneOfForm
    // would read.
    CmxPathBlockList_i* zone_path = PathAt(part == kPartXmp ? kXmpPath : kIptcTimePath);
    if (zone_path == nullptr || zone_path != zone_read) {
      std::optional<int32_t> zone;
      if (part == kPartXmp && xmp_read.get() != nullptr) {
        const char16_t* text = nullptr;
        zone = ZoneOfText(CMX_SUCCEEDED(TextOf(xmp_read.get(), &text)) ? text : nullptr);
        if (!zone) zone = ZoneWithoutText(store, time);
      } else {
        zone = ZoneOfForm(store, zone_path, time);
      }
      if (zone) time = InZone(time, WholeMinutes(*zone));
    }
  }
  BrokenDownTime fields;
  if (!TimeValueToFields(time, fields)) return MX_E_FAIL;
  *out = time;
  return MX_S_OK;
}

int32_t BaseCondTimeProp::Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                               ConcordInfo* info, CmxVariant_i* value) {
  const DatePart part = SelectPart(query, store);
  if (part == kPartNone) return CONCORD_E_NOTMINE;
  if (store == nullptr || info == nullptr || value == nullptr) return CONCORD_E_POINTER;
  TimeValue time;
  const int32_t hr = ReadPartValue(part, store, info, &time);
  if (CMX_FAILED(hr)) return hr;

  BrokenDownTime fields;
  if (!TimeValueToFields(time, fields)) return MX_E_FAIL;
  std::u16string text;
  switch (part) {
    case kPartExifDate:
      text = FormatExifDate(fields);
      break;
    case kPartExifSubSeconds:
      text = FormatSubSeconds(fields.milliseconds);
      break;
    case kPartIptcDate:
      text = FormatIptcDate(fields);
      break;
    case kPartIptcTime:
      text = FormatIptcTime(fields);
      break;
    default:
      text = FormatXmpDate(fields);
      break;
  }
  // Only a read that succeeds changes the caller's value.
  value->Clear();
  return ThrowIfOutOfMemory(value->SetText(text.c_str()));
}

int32_t BaseCondTimeProp::ConvertPartText(DatePart part, CmxVariant_i* value, TimeValue* out) {
  const char16_t* text = nullptr;
  int32_t hr = TextOf(value, &text);
  if (CMX_FAILED(hr)) return hr;
  if (part == kPartExifSubSeconds) {
    int32_t milliseconds = 0;
    if (!SubSecondTextToMilliseconds(text, milliseconds)) return CONCORD_E_BADNUMBER;
    *out = TimeValue{0, milliseconds, 0};
    return MX_S_OK;
  }
  TimeValue converted;
  hr = ThrowIfOutOfMemory(TextToTimeValue(text, converted));
  if (CMX_FAILED(hr)) return hr;
  *out = converted;
  return MX_S_OK;
}

int32_t BaseCondTimeProp::ReadCompanion(DatePart companion, CmxMetadataStore_i* store,
                                        ConcordInfo* info, TimeValue* out) {
  TimeValue value;
  const int32_t hr = ReadPartValue(companion, store, info, &value);
  if (CMX_FAILED(hr)) return hr;
  switch (companion) {
    case kPartExifSubSeconds:
      // The fraction alone.
      *out = TimeValue{0, value.milliseconds, 0};
      break;
    case kPartExifDate:
      // The Exif date text has no fraction; its zone is the offset tag's.
      value.milliseconds = 0;
      *out = value;
      break;
    default:
      // The IPTC date and time: each is taken apart by the write.
      *out = value;
      break;
  }
  return MX_S_OK;
}

int32_t BaseCondTimeProp::WriteExifForm(CmxMetadataStore_i* store, ConcordInfo* info,
                                        const TimeValue& value) {
  if (!HasExif()) return CONCORD_S_NOTHING;
  if (info->GetMode() > CMX_MODE_KEEP_IIM) return CONCORD_E_NOTALLOWED;
  // The clock a camera in the value's zone would have written, with that
  // zone in the offset tag, so that the clock and the instant are both
  // kept; a value without a zone keeps its clock and has no offset tag.
  BrokenDownTime fields;
  if (!TimeValueToFields(value, fields)) return MX_E_FAIL;
  const int32_t date = SetTextAt(store, PathAt(kExifPath), FormatExifDate(fields));
  const int32_t fraction =
      SetTextAt(store, PathAt(kExifSubSecondPath), FormatSubSeconds(fields.milliseconds));
  return FoldPair(FoldPair(date, fraction), WriteExifOffset(store, value));
}

int32_t BaseCondTimeProp::WriteExifOffset(CmxMetadataStore_i* store, const TimeValue& value) {
  CmxPathBlockList_i* const offset = PathAt(kExifOffsetPath);
  if (offset == nullptr) return MX_S_OK;
  if (!value.zoneless) {
    return SetTextAt(store, offset, FormatExifOffset(WholeMinutes(value.zone)));
  }
  // A tag left from an earlier value would give this clock a zone it has
  // not got.
  bool has_offset = false;
  const int32_t asked = ExistsAt(store, offset, &has_offset);
  if (CMX_FAILED(asked) || !has_offset) return asked;
  return RemoveValueAt(store, offset);
}

int32_t BaseCondTimeProp::WriteXmpForm(CmxMetadataStore_i* store, ConcordInfo* info,
                                       const TimeValue& value) {
  CmxPathBlockList_i* const xmp = PathAt(kXmpPath);
  if (xmp == nullptr) return CONCORD_S_NOTHING;
  bool exists = false;
  const int32_t present = FormExists(store, u"/$(XMP)", &exists);
  if (CMX_FAILED(present) || !exists) return present;
  if (info->GetMode() > CMX_MODE_KEEP_IIM) return CONCORD_E_NOTALLOWED;
  BrokenDownTime fields;
  if (!TimeValueToFields(value, fields)) return MX_E_FAIL;
  return SetTextAt(store, xmp, FormatXmpDate(fields));
}

int32_t BaseCondTimeProp::WriteIptcForm(CmxMetadataStore_i* store, ConcordInfo* info,
                                        const TimeValue& value) {
  if (!HasIptc()) return CONCORD_S_NOTHING;
  bool exists = false;
  const int32_t present = FormExists(store, u"/$(IPTC)", &exists);
  if (CMX_FAILED(present) || !exists) return present;
  if (info->GetMode() > CMX_MODE_KEEP_IIM) return CONCORD_E_NOTALLOWED;
  BrokenDownTime fields;
  if (!TimeValueToFields(value, fields)) return MX_E_FAIL;
  const int32_t date = SetTextAt(store, PathAt(kIptcPath), FormatIptcDate(fields));
  const int32_t time = SetTextAt(store, PathAt(kIptcTimePath), FormatIptcTime(fields));
  return FoldPair(date, time);
}

int32_t BaseCondTimeProp::Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                ConcordInfo* info, CmxVariant_i* value) {
  const DatePart part = SelectPart(query, store);
  if (part == kPartNone) return CONCORD_E_NOTMINE;
  if (store == nullptr || info == nullptr || value == nullptr) return CONCORD_E_POINTER;
  const int32_t update = CheckUpdateOnly(store, query);
  if (update == CONCORD_S_SKIPPED || CMX_FAILED(update)) return update;

  TimeValue written;
  int32_t hr = ConvertPartText(part, value, &written);
  if (CMX_FAILED(hr)) return hr;

  // A part of a date is only half a value: the other half comes from the
  // companion as the file holds it now, and fails the write when missing.
  TimeValue combined = written;
  if (part != kPartXmp) {
    static constexpr DatePart kCompanion[] = {kPartNone, kPartExifSubSeconds, kPartExifDate,
                                              kPartIptcTime, kPartIptcDate};
    TimeValue companion;
    hr = ReadCompanion(kCompanion[part], store, info, &companion);
    if (CMX_FAILED(hr)) return hr;
    switch (part) {
      case kPartExifDate:
        AddTime(combined, companion);
        break;
      case kPartExifSubSeconds:
        combined = companion;
        AddTime(combined, written);
        break;
      case kPartIptcDate:
        combined = DateOnly(written);
        combined.seconds += TimeOfDay(companion);
        combined.zone = companion.zone;
        combined.zoneless = companion.zoneless;
        break;
      default:  // the IPTC time
        combined = DateOnly(companion);
        combined.seconds += TimeOfDay(written);
        combined.milliseconds = written.milliseconds;
        combined.zone = written.zone;
        combined.zoneless = written.zoneless;
        break;
    }
  }

  // Every form, the asked one included, receives the combined value in the
  // zone it was given (or without one), so that every reader finds the same
  // clock and zone in each form.
  const int32_t exif = WriteExifForm(store, info, combined);
  const int32_t xmp = WriteXmpForm(store, info, combined);
  const int32_t iptc = WriteIptcForm(store, info, combined);
  return CombineForms(exif, xmp, iptc);
}

int32_t BaseCondTimeProp::Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store,
                                 ConcordInfo* info) {
  const DatePart part = SelectPart(query, store);
  if (part == kPartNone) return CONCORD_E_NOTMINE;
  if (store == nullptr || info == nullptr) return CONCORD_E_POINTER;
  if (part == kPartIptcTime) {
    // Only the time of day goes: the date stays, at midnight.
    TimeValue date;
    const int32_t hr = ReadCompanion(kPartIptcDate, store, info, &date);
    if (CMX_FAILED(hr)) return hr;
    date = DateOnly(date);
    int32_t iptc = WriteIptcForm(store, info, date);
    if (CMX_SUCCEEDED(iptc)) iptc = RemoveValueAt(store, PathAt(kIptcTimePath));
    const int32_t exif = WriteExifForm(store, info, date);
    const int32_t xmp = WriteXmpForm(store, info, date);
    return CombineForms(exif, xmp, iptc);
  }
  if (part == kPartExifSubSeconds) {
    // Only the fraction of a second goes.
    TimeValue date;
    const int32_t hr = ReadCompanion(kPartExifDate, store, info, &date);
    if (CMX_FAILED(hr)) return hr;
    date.milliseconds = 0;
    int32_t exif = WriteExifForm(store, info, date);
    if (CMX_SUCCEEDED(exif)) exif = RemoveValueAt(store, PathAt(kExifSubSecondPath));
    const int32_t iptc = WriteIptcForm(store, info, date);
    const int32_t xmp = WriteXmpForm(store, info, date);
    return CombineForms(exif, xmp, iptc);
  }
  // The whole date, from every form, whether or not the file has it; the
  // items go in a fixed order: Exif, IPTC, XMP, each date before its time.
  // The Exif offset tag goes with its date, when the file has one.
  int32_t exif = CONCORD_S_NOTHING;
  if (PathAt(kExifPath) != nullptr || PathAt(kExifSubSecondPath) != nullptr) {
    const int32_t date = RemoveValueAt(store, PathAt(kExifPath));
    exif = CombinePair(date, RemoveValueAt(store, PathAt(kExifSubSecondPath)));
    bool has_offset = false;
    if (PathAt(kExifOffsetPath) != nullptr &&
        CMX_SUCCEEDED(ExistsAt(store, PathAt(kExifOffsetPath), &has_offset)) && has_offset &&
        CMX_FAILED(RemoveValueAt(store, PathAt(kExifOffsetPath))) && exif == CONCORD_S_ALLDONE) {
      exif = CONCORD_S_PARTIAL;
    }
  }
  int32_t iptc = CONCORD_S_NOTHING;
  if (PathAt(kIptcPath) != nullptr || PathAt(kIptcTimePath) != nullptr) {
    const int32_t date = RemoveValueAt(store, PathAt(kIptcPath));
    iptc = CombinePair(date, RemoveValueAt(store, PathAt(kIptcTimePath)));
  }
  const int32_t xmp = RemoveValueAt(store, PathAt(kXmpPath));
  return CombineForms(exif, xmp, iptc);
}

}  // namespace ConcordNs
