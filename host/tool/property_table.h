// SPDX-License-Identifier: MIT
// The properties under the names ExifTool's MWG composite tags give them,
// with the query path of each form: the fourteen of the policy, which
// reconciles twelve (orientation and location created are read by the tool
// itself), then the keyword tree and the regions, which the host keeps in
// step in XMP structures of their own.
#ifndef CONCORD_HOST_TOOL_PROPERTY_TABLE_H_
#define CONCORD_HOST_TOOL_PROPERTY_TABLE_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace concord::tool {

// The three forms of a property; then the forms of the keyword tree and
// the regions, each an XMP property of its own, and the properties kept in
// step with them (the flat keywords, Windows' XPKeywords, the people shown).
enum class Form {
  kXmp,
  kExif,
  kIptc,
  kLrHierarchy,    // lr:hierarchicalSubject
  kMwgKeywords,    // mwg-kw:Keywords
  kDigiKamTags,    // digiKam:TagsList
  kMicrosoftTags,  // MicrosoftPhoto:LastKeywordXMP
  kFlatKeywords,   // the leaves' place: Keywords, as the policy reads it
  kXpKeywords,     // Windows' own flat keywords, Exif XPKeywords, where the file has them
  kMwgRegions,     // mwg-rs:Regions
  kMpRegions,      // MP:RegionInfo
  kPeopleShown,    // Iptc4xmpExt:PersonInImage
};

enum class ValueKind {
  kText,    // one text
  kList,    // texts: an XMP array, a "; "-joined Exif text, an IPTC dataset each
  kDate,    // a date and time in any of the four text forms
  kRating,  // a number from -1 to 5, kept in XMP alone
  kOrientation,
  kLocationCreated,
  kKeywordTree,  // paths of levels, "Places|France|Paris"
  kRegions,      // named rectangles, "Ann@0.1,0.2,0.3,0.4,Face"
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

// All sixteen in the order they are printed.
std::span<const Property> Properties();

// Case-insensitive look-up of a name or alias; nullptr when unknown.
const Property* FindProperty(std::string_view name);

// The policy reconciles the property (everything but orientation, location
// created, the keyword tree and the regions).
bool ReconciledByPolicy(const Property& property);

// The property's path in the form, or its XMP path when it has none in that
// form (every reconciled property has one).
const char16_t* PathFor(const Property& property, Form form);

// The form whose path PathFor gives.
Form PathForm(const Property& property, Form form);

// A property whose value is a list of items (Creator, Keywords, the tree's
// paths, the regions): several NAME=VALUE, --add and --remove.
bool TakesItems(const Property& property);

// True when the property has its own path in the form.
bool HasForm(const Property& property, Form form);

const char* FormName(Form form);  // "XMP", "Exif", "IPTC", "lr:hierarchicalSubject", ...

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_PROPERTY_TABLE_H_
