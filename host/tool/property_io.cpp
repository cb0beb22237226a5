// SPDX-License-Identifier: MIT
#include "host/tool/property_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/store/host_variant.h"
#include "host/tool/date_text.h"
#include "host/tool/form_view_store.h"
#include "host/tool/messages.h"
#include "host/tool/structured_property.h"
#include "host/tool/text.h"
#include "host/tool/value_check.h"

namespace concord::tool {
namespace {

using store::HostVariant;
using store::HostVariantPtr;

// Reads, writes and removes single properties, turning variants into text on the way out and text
// into variants on the way in. Orientation and location are written straight to the store, while
// dates, lists, texts and ratings go through the policy on a path chosen by the form. Some
// properties also have a copy in the first image directory, which is updated once the policy's
// write has succeeded. Reads report failure in a result code; edits return false with the reason
// in *why.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// A number of the variant's type as decimal text (to_chars: no locale).
template <class T>
std::u16string NumberText(store::HostVariant& variant, int32_t (CmxVariant_i::*get)(T*)) {
  T number{};
  (variant.*get)(&number);
  char buffer[32];
  const std::to_chars_result done = std::to_chars(buffer, buffer + sizeof buffer, +number);
  return Ascii(std::string_view(buffer, static_cast<size_t>(done.ptr - buffer)));
}

// What the policy handed back, as text or a list of texts; a text is taken
// out of the variant.
PropertyValue FromVariant(store::HostVariant& variant) {
  PropertyValue value;
  value.present = true;
  const uint16_t type = variant.Type();
  if (type == (CMX_VT_TEXT | CMX_VT_ARRAY)) {
    value.is_list = true;
    // A list is copied: its many short texts laid out afresh measured less
    // resident memory than keeping the variant's (a bag of a million).
    value.items = variant.AsTexts();
    return value;
  }
  if (type == CMX_VT_TEXT) {
    value.text = variant.TakeText();
    return value;
  }
  switch (type) {
    case CMX_VT_UINT8:
      value.text = NumberText(variant, &CmxVariant_i::GetUInt8);
      break;
    case CMX_VT_UNDEFINED:
      value.text = NumberText(variant, &CmxVariant_i::GetUndefined);
      break;
    case CMX_VT_UINT16:
      value.text = NumberText(variant, &CmxVariant_i::GetUInt16);
      break;
    case CMX_VT_UINT32:
      value.text = NumberText(variant, &CmxVariant_i::GetUInt32);
      break;
    case CMX_VT_INT16:
      value.text = NumberText(variant, &CmxVariant_i::GetInt16);
      break;
    case CMX_VT_INT32:
      value.text = NumberText(variant, &CmxVariant_i::GetInt32);
      break;
    case CMX_VT_INT64:
      value.text = NumberText(variant, &CmxVariant_i::GetInt64);
      break;
    case CMX_VT_FLOAT:
      value.text = NumberText(variant, &CmxVariant_i::GetFloat);
      break;
    case CMX_VT_DOUBLE:
      value.text = NumberText(variant, &CmxVariant_i::GetDouble);
      break;
    default:
      value.present = false;
  }
  return value;
}

// A policy read into a fresh variant.
ReadResult ReadPath(PolicySession& policy, CmxMetadataStore_i* store, const char16_t* path) {
  ReadResult result;
  store::HostVariantPtr variant = store::HostVariant::Create();
  if (variant == nullptr) {
    result.code = MX_E_OUTOFMEMORY;
    return result;
  }
  const int32_t hr = policy->ReadText(path, store, variant.get());
  if (IsAbsent(hr)) return result;
  if (CMX_FAILED(hr)) {
    result.code = hr;
    return result;
  }
  result.value = FromVariant(*variant);
  return result;
}

std::string Quoted(std::u16string_view text) { return "\"" + ToUtf8(text) + "\""; }

std::string CannotWrite(const Property& property, const std::string& why) {
  return "cannot write " + std::string(property.name) + ": " + why;
}

int32_t WriteText(PolicySession& policy, CmxMetadataStore_i* store, const char16_t* path,
                  const std::u16string& text) {
  store::HostVariantPtr variant = store::HostVariant::Create();
  if (variant == nullptr) return MX_E_OUTOFMEMORY;
  int32_t hr = variant->SetText(text.c_str());
  if (CMX_FAILED(hr)) return hr;
  return policy->WriteText(path, store, variant.get());
}

int32_t WriteList(PolicySession& policy, CmxMetadataStore_i* store, const char16_t* path,
                  const std::vector<std::u16string>& items) {
  store::HostVariantPtr variant = store::HostVariant::Create();
  if (variant == nullptr) return MX_E_OUTOFMEMORY;
  int32_t hr = variant->SetTexts(items);
  if (CMX_FAILED(hr)) return hr;
  return policy->WriteText(path, store, variant.get());
}

// "2010:01:31 10:15:30", and its zone after it ("+02:00") when it has one:
// what the Exif form holds, the date tag with its offset tag.
std::u16string ExifDateText(const DateText& date) {
  char text[40];
  const int minutes = (date.zone_seconds < 0 ? -date.zone_seconds : date.zone_seconds) / 60;
  int length = std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", date.year,
                             date.month, date.day, date.hour, date.minute, date.second);
  if (date.has_zone) {
    length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "%c%02d:%02d",
                            date.zone_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return std::u16string(text, text + length);
}

// A date as the form gives it: through XMP its ISO text; through IPTC the
// date and the time datasets side by side; through Exif the clock of the
// date tag with the zone of its offset tag.
ReadResult ReadDate(PolicySession& policy, CmxMetadataStore_i* store, const Property& property,
                    Form form) {
  if (form == Form::kIptc && property.iptc != nullptr) {
    ReadResult date = ReadPath(policy, store, property.iptc);
    if (CMX_FAILED(date.code) || !date.value.present) return date;
    const ReadResult time = ReadPath(policy, store, property.iptc_time);
    if (CMX_FAILED(time.code)) return time;
    if (time.value.present && !time.value.text.empty()) {
      date.value.text += u' ';
      date.value.text += time.value.text;
    }
    return date;
  }
  ReadResult read = ReadPath(policy, store, property.xmp);
  if (form != Form::kExif || property.exif == nullptr || !read.value.present) return read;
  if (const std::optional<DateText> date = ParseDateText(read.value.text)) {
    read.value.text = ExifDateText(*date);
  }
  return read;
}

// True for a time without a date, such as 101530+0100, and false for text that did not parse.
bool IsIptcTimeText(const std::optional<DateText>& date) {
  return date && date->has_time && !date->has_date;
}

// A date goes through the chosen form's date path. IPTC keeps the date and
// the time in two datasets, so a full date is written as both, the date
// first; a time alone always goes to the IPTC time, keeping the date.
bool WriteDate(PolicySession& policy, CmxMetadataStore_i* store, const Property& property,
               Form form, const std::u16string& text, std::string* reason) {
  const std::optional<DateText> date = ParseDateText(text);
  const bool has_iptc = property.iptc != nullptr;
  auto fail = [&](int32_t hr, const char* through) {
    const bool value_refused = hr == MX_E_BADFORMAT || hr == MX_E_FAIL || hr == MX_E_INVALIDARG ||
                               hr == CONCORD_E_TYPEMISMATCH || hr == CONCORD_E_BADNUMBER;
    // A date's time alone (or date alone) is completed from the file;
    // without a date there, the policy's read of the other half fails.
    const std::string cause =
        !value_refused && through != nullptr
            ? "writing only the " + std::string(through) +
                  " needs the rest of the date in the file, which holds none; write the whole "
                  "date through XMP (the default) first" +
                  CodeSuffix(hr)
            : DescribeFailure(hr, &property, PathForm(property, form));
    *reason = CannotWrite(property, Quoted(text) + ": " + cause);
    return false;
  };
  if (has_iptc && (IsIptcTimeText(date) || (form == Form::kIptc && date))) {
    if (date->has_date) {
      const int32_t hr = WriteText(policy, store, property.iptc, IptcDateText(*date));
      if (CMX_FAILED(hr)) return fail(hr, "IPTC date");
    }
    if (date->has_time) {
      // A time with its date goes as the whole text, which keeps a date
      // without zone without one; a time alone in the IPTC time's form.
      const std::u16string time = date->has_date ? text : IptcTimeText(*date);
      const int32_t hr = WriteText(policy, store, property.iptc_time, time);
      if (CMX_FAILED(hr)) return fail(hr, "IPTC time");
    }
    return true;
  }
  const char16_t* path = PathFor(property, form);
  const int32_t hr = WriteText(policy, store, path, text);
  if (CMX_FAILED(hr)) {
    return fail(hr, form == Form::kExif && property.exif != nullptr ? "Exif date" : nullptr);
  }
  return true;
}

bool ParseOrientation(std::u16string_view text, uint16_t* out) {
  // Exactly one digit is accepted, so "08", "+1" and "9" are refused. The length is tested first,
  // which keeps text[0] valid.
  if (text.size() != 1 || text[0] < u'1' || text[0] > u'8') return false;
  *out = static_cast<uint16_t>(text[0] - u'0');
  return true;
}

std::string Describe(const std::vector<std::u16string>& items) {
  std::string out;
  for (const std::u16string& item : items) {
    if (!out.empty()) out += ", ";
    out += Quoted(item);
  }
  return out;
}

}  // namespace

// A list gives ["a", "b"], an empty list [] and a text "a". Quotes inside a value are not escaped.
std::string QuotedValue(const PropertyValue& value) {
  if (!value.is_list) return Quoted(value.text);
  std::string out = "[";
  for (size_t i = 0; i < value.items.size(); ++i) {
    if (i != 0) out += ", ";
    out += Quoted(value.items[i]);
  }
  return out + "]";
}

bool IsAbsent(int32_t code) { return code == store::STORE_E_NOTFOUND || code == MX_E_ABSENT; }

ReadResult ReadReconciled(PolicySession& policy, CmxMetadataStore_i* store,
                          const Property& property, Form form) {
  if (property.kind != ValueKind::kDate) return ReadPath(policy, store, PathFor(property, form));
  // A date is shown in the zone its source form gives it, or without one
  // when that form names none: the policy's read-only mode, which does not
  // re-express it in the zone of the form asked through.
  const uint32_t mode = policy.Mode();
  policy.SetMode(CMX_MODE_READ_ONLY);
  ReadResult result = ReadDate(policy, store, property, form);
  policy.SetMode(mode);
  return result;
}

PropertyValue ReadHostProperty(store::ExivStore& store, const Property& property) {
  if (IsStructured(property)) return ReadStructured(store, property);
  PropertyValue value;
  if (property.kind == ValueKind::kOrientation) {
    if (const std::optional<uint16_t> orientation = store.GetOrientation()) {
      value.present = true;
      value.text = Ascii(std::to_string(*orientation));
    }
  } else if (property.kind == ValueKind::kLocationCreated) {
    if (const std::optional<store::GpsPosition> position = store.GetGpsPosition()) {
      value.present = true;
      value.text = FormatPosition(*position);
    }
  }
  return value;
}

PropertyValue ReadHostXmpCopy(store::ExivStore& store, const Property& property) {
  PropertyValue value;
  if (property.kind == ValueKind::kOrientation) {
    if (const std::optional<uint16_t> orientation = store.GetXmpOrientation()) {
      value.present = true;
      value.text = Ascii(std::to_string(*orientation));
    }
  } else if (property.kind == ValueKind::kLocationCreated) {
    if (const std::optional<store::GpsPosition> position = store.GetXmpGpsPosition()) {
      value.present = true;
      value.text = FormatPosition(*position);
    }
  }
  return value;
}

bool FollowHostCopies(store::ExivStore& store, const Property& property, std::string* reason) {
  int32_t hr = MX_S_OK;
  if (property.kind == ValueKind::kOrientation) {
    // The Exif tag is the orientation; the XMP copy follows it.
    const std::optional<uint16_t> orientation = store.GetOrientation();
    if (!orientation || *orientation < 1 || *orientation > 8) return true;
    hr = store.SetOrientation(*orientation);
  } else if (property.kind == ValueKind::kLocationCreated) {
    // A sidecar takes the original's position; a file's own XMP copy
    // follows its Exif as it is written.
    const std::optional<store::GpsPosition> position = store.GetGpsPosition();
    if (!position || !store.WritesSidecar()) return true;
    hr = store.SetGpsPosition(*position);
  }
  if (CMX_FAILED(hr)) {
    *reason = "cannot bring " + std::string(property.name) +
              " into step: " + DescribeFailure(hr, &property, Form::kXmp);
    return false;
  }
  return true;
}

ReadResult ReadProperty(PolicySession& policy, store::ExivStore& store, const Property& property,
                        Form form) {
  if (!ReconciledByPolicy(property)) {
    ReadResult result;
    result.value = ReadHostProperty(store, property);
    return result;
  }
  // A file whose changes go to a sidecar: what the sidecar holds wins over
  // the original's own forms, which no change reaches, so that what was
  // written reads back.
  if (store.WritesSidecar() && HasForm(property, Form::kXmp)) {
    FormViewStore xmp(&store, Form::kXmp);
    ReadResult sidecar = ReadReconciled(policy, &xmp, property, form);
    if (CMX_FAILED(sidecar.code) || sidecar.value.present) return sidecar;
  }
  return ReadReconciled(policy, &store, property, form);
}

bool ApplyEdit(PolicySession& policy, store::ExivStore& store, const Edit& edit, Form form,
               std::string* reason) {
  const Property& property = *edit.property;
  switch (property.kind) {
    case ValueKind::kOrientation: {
      uint16_t orientation = 0;
      if (!ParseOrientation(edit.values.front(), &orientation)) {
        // The command line refuses such a value before any file is opened.
        *reason =
            CannotWrite(property, Quoted(edit.values.front()) + " is not a number from 1 to 8");
        return false;
      }
      const int32_t hr = store.SetOrientation(orientation);
      if (CMX_FAILED(hr)) *reason = CannotWrite(property, DescribeFailure(hr, &property));
      return CMX_SUCCEEDED(hr);
    }
    case ValueKind::kLocationCreated: {
      const std::optional<store::GpsPosition> position = ParsePosition(edit.values.front());
      if (!position) {
        // The command line refuses such a value before any file is opened.
        *reason = CannotWrite(property, Quoted(edit.values.front()) +
                                            " is not LATITUDE, LONGITUDE[, ALTITUDE] in decimal "
                                            "degrees (north and east positive) and metres");
        return false;
      }
      const int32_t hr = store.SetGpsPosition(*position);
      if (CMX_FAILED(hr)) *reason = CannotWrite(property, DescribeFailure(hr, &property));
      return CMX_SUCCEEDED(hr);
    }
    case ValueKind::kKeywordTree:
    case ValueKind::kRegions:
      return ApplyStructuredEdit(policy, store, edit, reason);
    case ValueKind::kDate:
      return WriteDate(policy, &store, property, form, edit.values.front(), reason);
    case ValueKind::kList: {
      std::vector<std::u16string> items = edit.values;
      if (items.empty()) {
        // --add and --remove work on the list the policy reads now.
        const ReadResult current = ReadReconciled(policy, &store, property, Form::kXmp);
        if (CMX_FAILED(current.code)) {
          *reason = "cannot read " + std::string(property.name) +
                    " to change it: " + DescribeFailure(current.code, &property, Form::kXmp);
          return false;
        }
        if (current.value.is_list) {
          items = current.value.items;
        } else if (current.value.present) {
          items = {current.value.text};
        }
        const std::vector<std::u16string> before = items;
        for (const std::u16string& item : edit.remove) {
          items.erase(std::remove(items.begin(), items.end(), item), items.end());
        }
        for (const std::u16string& item : edit.add) {
          if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
        }
        if (items == before) return true;
        if (items.empty()) return RemoveProperty(policy, store, property, form, reason);
      }
      const int32_t hr = WriteList(policy, &store, PathFor(property, form), items);
      if (CMX_FAILED(hr)) {
        *reason =
            CannotWrite(property, Describe(items) + ": " +
                                      DescribeFailure(hr, &property, PathForm(property, form)));
      }
      return CMX_SUCCEEDED(hr);
    }
    case ValueKind::kText:
    case ValueKind::kRating: {
      const int32_t hr = WriteText(policy, &store, PathFor(property, form), edit.values.front());
      if (CMX_FAILED(hr)) {
        *reason =
            CannotWrite(property, Quoted(edit.values.front()) + ": " +
                                      DescribeFailure(hr, &property, PathForm(property, form)));
        return false;
      }
      return true;
    }
  }
  return false;
}

bool WriteBack(PolicySession& policy, store::ExivStore& store, const Property& property,
               const PropertyValue& value, std::string* reason) {
  if (!value.present || !ReconciledByPolicy(property)) return true;
  const int32_t hr = value.is_list ? WriteList(policy, &store, property.xmp, value.items)
                                   : WriteText(policy, &store, property.xmp, value.text);
  if (CMX_FAILED(hr)) {
    *reason = "cannot bring " + std::string(property.name) +
              " into step: " + DescribeFailure(hr, &property, Form::kXmp);
    return false;
  }
  return true;
}

bool RemoveProperty(PolicySession& policy, store::ExivStore& store, const Property& property,
                    Form form, std::string* reason) {
  if (IsStructured(property)) return RemoveStructured(policy, store, property, reason);
  int32_t hr = MX_S_OK;
  if (property.kind == ValueKind::kOrientation) {
    hr = store.RemoveOrientation();
  } else if (property.kind == ValueKind::kLocationCreated) {
    hr = store.RemoveGpsPosition();
  } else {
    // Removing what no form holds is answered "not handled" by the policy:
    // look first.
    const ReadResult current = ReadReconciled(policy, &store, property, Form::kXmp);
    if (CMX_FAILED(current.code)) {
      hr = current.code;
    } else if (current.value.present) {
      hr = policy->RemoveText(PathFor(property, form), &store);
    }
  }
  // A sidecar cannot take away what the original holds: with the sidecar's
  // copy gone, the original's own is read again.
  if (store.WritesSidecar() && !store.IsXmpOnly()) {
    const ReadResult left = ReadProperty(policy, store, property, Form::kXmp);
    if (CMX_SUCCEEDED(left.code) && left.value.present) {
      *reason = "cannot remove " + std::string(property.name) +
                ": the original holds it, and the original is never written (a sidecar only "
                "adds to it or overrides it)";
      return false;
    }
  }
  if (CMX_FAILED(hr)) {
    *reason = "cannot remove " + std::string(property.name) + ": " +
              DescribeFailure(hr, &property, PathForm(property, form));
    return false;
  }
  return true;
}

}  // namespace concord::tool
