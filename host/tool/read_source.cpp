// SPDX-License-Identifier: MIT
#include "host/tool/read_source.h"

#include <algorithm>
#include <vector>

#include "host/tool/structured_property.h"

namespace concord::tool {
namespace {

// Explains in one line which form a property's value is read from, working only from the forms
// already gathered and the digest state, without reading the file again. Structured properties are
// passed on and host-kept ones answered from Exif; the rest are decided by how many forms hold a
// value, then by the digest, then by the lists' tie-break. The precedence restates the policy's
// own, so the two have to change together.
std::vector<std::u16string> ItemsOf(const PropertyValue& value) {
  return value.is_list ? value.items : std::vector<std::u16string>{value.text};
}

// The lists' tie-break: the other form still agrees with IPTC when IPTC
// holds its items, or its first item alone, as a writer that keeps one
// dataset leaves them. Every other property has none.
bool StillAgrees(const Property& property, const PropertyValue& other, const PropertyValue& iptc) {
  if (property.kind != ValueKind::kList) return false;
  const std::vector<std::u16string> items = ItemsOf(other);
  const std::vector<std::u16string> held = ItemsOf(iptc);
  // Besides ruling out agreement, this keeps the std::equal below within items, since it is given
  // no end for the second range.
  if (held.size() > items.size()) return false;
  if (held.empty()) return items.empty();
  // With XMP holding a, b, c, an IPTC of a, b, c or of a alone agrees; a, b does not, being
  // neither complete nor a single item, and b alone fails because order counts.
  return std::equal(held.begin(), held.end(), items.begin()) &&
         (held.size() == 1 || held.size() == items.size());
}

std::string From(Form form, const std::string& why) {
  return std::string("from ") + FormName(form) + ": " + why;
}

}  // namespace

std::string ExplainReadSource(const PropertyForms& forms, const FileSnapshot& snapshot) {
  const Property& property = *forms.property;
  const PropertyValue* exif = forms.In(Form::kExif);
  const PropertyValue* xmp = forms.In(Form::kXmp);
  const PropertyValue* iptc = forms.In(Form::kIptc);
  // Has to come before the next test, which is also true of the structured properties and would
  // explain them by Exif.
  if (IsStructured(property)) return ExplainStructuredSource(forms);
  if (!ReconciledByPolicy(property)) {
    if (exif == nullptr) return std::string();
    return From(Form::kExif, xmp != nullptr
                                 ? "the form that keeps it (XMP's is a copy that follows it)"
                                 : "the only form that keeps it");
  }
  const int held = (exif != nullptr) + (xmp != nullptr) + (iptc != nullptr);
  if (held == 0) return std::string();
  if (held == 1) {
    return From(exif != nullptr  ? Form::kExif
                : xmp != nullptr ? Form::kXmp
                                 : Form::kIptc,
                "the only form that holds it");
  }
  // At least two forms hold it here, so without IPTC they are Exif and XMP.
  if (iptc == nullptr) return From(Form::kExif, "IPTC does not hold it, and Exif comes first");
  const bool stale = snapshot.digest == store::DigestState::kDiffers;
  if (!stale) {
    const char* digest = snapshot.digest == store::DigestState::kMatches
                             ? "the IPTC digest matches, so IPTC was not changed elsewhere"
                             : "no IPTC digest is stored, so IPTC is taken as unchanged";
    return exif != nullptr ? From(Form::kExif, std::string(digest) + ", and Exif comes first")
                           : From(Form::kXmp, std::string(digest) + ", and XMP comes before IPTC");
  }
  // IPTC and at least one other form hold the value here, so other is never null. When both do,
  // only XMP is compared, even if Exif would agree.
  const PropertyValue* other = xmp != nullptr ? xmp : exif;
  const Form other_form = xmp != nullptr ? Form::kXmp : Form::kExif;
  if (StillAgrees(property, *other, *iptc)) {
    return From(other_form, std::string("the IPTC digest differs, but IPTC still holds ") +
                                FormName(other_form) + "'s items");
  }
  return From(Form::kIptc, std::string("the IPTC digest differs (another program changed IPTC "
                                       "after the digest was written) and ") +
                               FormName(other_form) + " no longer agrees with it");
}

}  // namespace concord::tool
