// SPDX-License-Identifier: MIT
#include "host/tool/form_compare.h"

#include "host/formats/utf16.h"
#include "host/tool/date_text.h"
#include "host/tool/messages.h"
#include "host/tool/structured_property.h"
#include "host/tool/text.h"

namespace concord::tool {
namespace {

// Decides whether the forms of a property say the same, from single values up to a whole snapshot.
// CompareSnapshot hands each property that is not faulty to AllFormsAgree, which settles missing
// forms first and then compares the values in pairs through FormsAgree. That picks its rule by the
// property's kind, and allows for cut text only when IPTC is one of the two. Nothing here touches
// a store: the values all come from the snapshot.
std::vector<std::u16string> Items(const PropertyValue& value) {
  if (value.is_list) return value.items;
  return {value.text};
}

// IPTC holds `iptc` for the full text `full`: the same, or cut at the limit.
bool IptcHolds(const Property& property, const std::u16string& iptc, const std::u16string& full) {
  if (iptc == full) return true;
  // A limit of 0 means the text is never cut, so only equal text agrees.
  if (property.iptc_limit == 0) return false;
  const std::string full_utf8 = ToUtf8(full);
  // The limit counts UTF-8 bytes, not UTF-16 units. With a limit of 32, a full text of 30 bytes
  // has no reason to be cut, so a shorter IPTC text disagrees; one of 40 bytes agrees with exactly
  // its cut prefix.
  if (full_utf8.size() <= property.iptc_limit) return false;
  const size_t cut = formats::Utf8PrefixLength(full_utf8, property.iptc_limit);
  return ToUtf8(iptc) == full_utf8.substr(0, cut);
}

bool DatesAgree(const PropertyValue& va, const PropertyValue& vb, bool to_the_second) {
  const std::optional<DateText> a = ParseDateText(va.text);
  const std::optional<DateText> b = ParseDateText(vb.text);
  // Text that does not parse as a date has no instant to compare, so the spelling decides.
  if (!a || !b) return va.text == vb.text;
  int64_t ma = UtcMilliseconds(*a);
  int64_t mb = UtcMilliseconds(*b);
  // 12:00:05.250 in XMP agrees with 12:00:05 in IPTC, but not with 12:00:05 in Exif.
  if (to_the_second) {
    ma -= a->millisecond;
    mb -= b->millisecond;
  }
  return ma == mb;
}

}  // namespace

bool FormsAgree(const Property& property, Form a, const PropertyValue& va, Form b,
                const PropertyValue& vb) {
  const bool with_iptc = a == Form::kIptc || b == Form::kIptc;
  switch (property.kind) {
    case ValueKind::kKeywordTree:
    case ValueKind::kRegions:
      return StructuredFormsAgree(property, a, va, b, vb);
    case ValueKind::kDate:
      return DatesAgree(va, vb, with_iptc);
    case ValueKind::kList: {
      // A plain text counts as a list of one item, so it agrees with a list holding just that
      // text.
      const std::vector<std::u16string> ia = Items(va);
      const std::vector<std::u16string> ib = Items(vb);
      if (ia == ib) return true;
      if (!with_iptc) return false;
      const std::vector<std::u16string>& iptc = a == Form::kIptc ? ia : ib;
      const std::vector<std::u16string>& other = a == Form::kIptc ? ib : ia;
      // IPTC holds every item, each perhaps cut at its dataset's limit.
      if (iptc.size() != other.size()) return false;
      for (size_t i = 0; i < iptc.size(); ++i) {
        if (!IptcHolds(property, iptc[i], other[i])) return false;
      }
      return true;
    }
    default:
      if (va.text == vb.text) return true;
      if (!with_iptc) return false;
      // The order of the arguments matters: only the IPTC text may be the cut one.
      return a == Form::kIptc ? IptcHolds(property, va.text, vb.text)
                              : IptcHolds(property, vb.text, va.text);
  }
}

bool AllFormsAgree(const PropertyForms& forms) {
  const auto& values = forms.values;
  // A sidecar's value wins over the original's; what a sync can give it is
  // a value it lacks.
  if (forms.only_xmp_changes) return values.empty() || forms.In(Form::kXmp) != nullptr;
  // A form that lacks what another holds does not say the same either.
  if (!values.empty() && !forms.missing.empty()) return false;
  // Every pair is compared because agreement does not carry over: two long texts that differ only
  // past the IPTC limit each agree with the same cut IPTC text, yet not with each other.
  for (size_t i = 0; i < values.size(); ++i) {
    for (size_t k = i + 1; k < values.size(); ++k) {
      if (!FormsAgree(*forms.property, values[i].first, values[i].second, values[k].first,
                      values[k].second)) {
        return false;
      }
    }
  }
  return true;
}

Comparison CompareSnapshot(const FileSnapshot& snapshot) {
  Comparison comparison;
  comparison.xmp_unreadable = snapshot.xmp_unreadable;
  for (const PropertyForms& forms : snapshot.properties) {
    for (const std::string& problem : forms.problems)
      comparison.problems.emplace_back(forms.property, problem);
    if (!forms.faulty && !AllFormsAgree(forms)) comparison.disagreements.push_back(forms);
  }
  return comparison;
}

}  // namespace concord::tool
