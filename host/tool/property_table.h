// SPDX-License-Identifier: MIT
// The fourteen properties under the names ExifTool's MWG composite tags
// give them, with the query path of each form. The policy reconciles twelve;
// orientation and location created are read by the tool itself.
#ifndef CONCORD_HOST_TOOL_PROPERTY_TABLE_H_
#define CONCORD_HOST_TOOL_PROPERTY_TABLE_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace concord::tool {

// The three forms of a property.
enum class Form { kXmp, kExif, kIptc };

enum class ValueKind {
  kText,    // one text
  kList,    // texts: an XMP array, a "; "-joined Exif text, an IPTC dataset each
  kDate,    // a date and time in any of the four text forms
  kRating,  // a number from -1 to 5, kept in XMP alone
  kOrientation,
  kLocationCreated,
};

struct Property {
  const char* name;   // as printed
  const char* alias;  // another accepted name, or nullptr
  ValueKind kind;
  const char16_t* xmp;  // query paths; nullptr when the form has none
  const char16_t* exif;
  const char16_t* iptc;
  // The IPTC time dataset of a date, beside its date dataset.
  const char16_t* iptc_time;
  // The IIM length limit in bytes: a longer value is refused (and a longer
  // text another program wrote into another form is cut in IPTC only).
  size_t iptc_limit;
  const char* summary;  // one line for --help
  // Where each form keeps it, in words, for `concord --help properties`, the
  // manual page and the README; "-" when the form has none.
  const char* exif_item;
  const char* iptc_item;
  const char* xmp_item;
};

// All fourteen in the order they are printed.
std::span<const Property> Properties();

// Case-insensitive look-up of a name or alias; nullptr when unknown.
const Property* FindProperty(std::string_view name);

// The policy reconciles the property (everything but orientation and
// location created).
bool ReconciledByPolicy(const Property& property);

// The property's path in the form, or its XMP path when it has none in that
// form (every reconciled property has one).
const char16_t* PathFor(const Property& property, Form form);

// The form whose path PathFor gives.
Form PathForm(const Property& property, Form form);

// True when the property has its own path in the form.
bool HasForm(const Property& property, Form form);

const char* FormName(Form form);  // "XMP", "Exif", "IPTC"

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_PROPERTY_TABLE_H_
