// SPDX-License-Identifier: MIT
#include "form_compare.h"

#include "date_text.h"
#include "form_view_store.h"
#include "host/utf16.h"
#include "messages.h"
#include "text.h"

namespace concord_tool {
namespace {

std::vector<std::u16string> Items(const PropertyValue& value) {
  if (value.is_list) return value.items;
  return {value.text};
}

// IPTC holds `iptc` for the full text `full`: the same, or cut at the limit.
bool IptcHolds(const Property& property, const std::u16string& iptc, const std::u16string& full) {
  if (iptc == full) return true;
  if (property.iptc_limit == 0) return false;
  const std::string full_utf8 = ToUtf8(full);
  if (full_utf8.size() <= property.iptc_limit) return false;
  const size_t cut = concord_host::Utf8PrefixLength(full_utf8, property.iptc_limit);
  return ToUtf8(iptc) == full_utf8.substr(0, cut);
}

bool DatesAgree(const PropertyValue& va, const PropertyValue& vb, bool to_the_second) {
  const std::optional<DateText> a = ParseDateText(va.text);
  const std::optional<DateText> b = ParseDateText(vb.text);
  if (!a || !b) return va.text == vb.text;
  int64_t ma = UtcMilliseconds(*a);
  int64_t mb = UtcMilliseconds(*b);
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
    case ValueKind::kDate:
      return DatesAgree(va, vb, with_iptc);
    case ValueKind::kList: {
      const std::vector<std::u16string> ia = Items(va);
      const std::vector<std::u16string> ib = Items(vb);
      if (ia == ib) return true;
      if (!with_iptc) return false;
      const std::vector<std::u16string>& iptc = a == Form::kIptc ? ia : ib;
      const std::vector<std::u16string>& other = a == Form::kIptc ? ib : ia;
      // The policy gives IPTC the first item alone.
      if (iptc.size() == 1 && !other.empty()) return IptcHolds(property, iptc[0], other[0]);
      if (iptc.size() != other.size()) return false;
      for (size_t i = 0; i < iptc.size(); ++i) {
        if (!IptcHolds(property, iptc[i], other[i])) return false;
      }
      return true;
    }
    default:
      if (va.text == vb.text) return true;
      if (!with_iptc) return false;
      return a == Form::kIptc ? IptcHolds(property, va.text, vb.text)
                              : IptcHolds(property, vb.text, va.text);
  }
}

Comparison CompareForms(PolicySession& policy, concord_host::ExivStore& store) {
  Comparison comparison;
  const uint32_t mode = policy.Mode();
  policy.SetMode(CMX_MODE_READ_ONLY);
  static constexpr Form kForms[] = {Form::kXmp, Form::kExif, Form::kIptc};
  for (const Property& property : Properties()) {
    if (!ReconciledByPolicy(property)) continue;
    Disagreement found{&property, {}};
    for (const Form form : kForms) {
      if (!HasForm(property, form)) continue;
      FormViewStore view(&store, form);
      ReadResult read = ReadReconciled(policy, &view, property, Form::kXmp);
      if (CMX_FAILED(read.code)) {
        comparison.code = read.code;
        comparison.why = "cannot read the " + std::string(FormName(form)) + " form of " +
                         property.name + ": " + DescribeFailure(read.code, &property);
        policy.SetMode(mode);
        return comparison;
      }
      if (read.value.present) found.values.emplace_back(form, std::move(read.value));
    }
    bool agree = true;
    for (size_t i = 0; i < found.values.size() && agree; ++i) {
      for (size_t k = i + 1; k < found.values.size() && agree; ++k) {
        agree = FormsAgree(property, found.values[i].first, found.values[i].second,
                           found.values[k].first, found.values[k].second);
      }
    }
    if (!agree) comparison.disagreements.push_back(std::move(found));
  }
  policy.SetMode(mode);
  return comparison;
}

}  // namespace concord_tool
