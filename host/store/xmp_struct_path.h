// SPDX-License-Identifier: MIT
// The structures inside an XMP property as exiv2 flattens them: one datum
// per node, keyed by its path ("Xmp.mwg-rs.Regions/mwg-rs:RegionList[2]/
// mwg-rs:Area/stArea:x"), a structure and an array of structures marked on
// a datum of their own. Below the property exiv2 keeps the prefixes the
// packet used, which may be any, so a field is told by its namespace where
// exiv2 knows the prefix and by its local name where it does not.
#ifndef CONCORD_HOST_XMP_STRUCT_PATH_H_
#define CONCORD_HOST_XMP_STRUCT_PATH_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <optional>
#include <string>
#include <vector>

namespace concord::store {

// One step of a path below a property: "mwg-rs:RegionList[2]" is the
// prefix "mwg-rs", the name "RegionList" and the index 2 (1-based; 0 for a
// step without one). A qualifier ("?xml:lang") is a step with qualifier set.
struct XmpStep {
  std::string prefix;
  std::string name;
  uint32_t index = 0;
  bool qualifier = false;
};

// The steps of key below property ("Xmp.mwg-kw.Keywords"): empty for the
// property itself, nullopt when key is not below it or a step is not one
// exiv2 writes.
std::optional<std::vector<XmpStep>> StepsBelow(const std::string& key, const std::string& property);

// Whether the step is the field name of the namespace uri.
bool IsField(const XmpStep& step, const char* uri, const char* name);

// The prefix exiv2 writes the namespace with ("mwg-rs"); throws what exiv2
// throws for a namespace it does not know.
std::string PrefixFor(const char* uri);

// Whether a datum marks a structure, or an array (of structures or texts).
bool IsStructDatum(const Exiv2::Xmpdatum& datum);
bool IsArrayDatum(const Exiv2::Xmpdatum& datum);

// Whether the data holds the property or anything below it.
bool HoldsXmpProperty(const Exiv2::XmpData& xmp, const std::string& key);
// Erases the property and everything below it; whether anything was there.
bool EraseXmpProperty(Exiv2::XmpData* xmp, const std::string& key);

// Adds the node that marks a structure, an array, or a text at key.
void AddXmpStruct(Exiv2::XmpData* xmp, const std::string& key);
void AddXmpArray(Exiv2::XmpData* xmp, const std::string& key, Exiv2::TypeId type);
void AddXmpText(Exiv2::XmpData* xmp, const std::string& key, const std::string& text);

// The items of an array property ("Xmp.dc.subject"), and whether it is one;
// nullopt when the data does not hold it.
struct XmpItems {
  bool array = false;       // false: a simple text, whose one item is its text
  bool structures = false;  // an array of structures: no texts at all
  std::vector<std::string> items;
};
std::optional<XmpItems> ReadXmpItems(const Exiv2::XmpData& xmp, const std::string& key);
// Writes the items as an array of the type (xmpBag, xmpSeq) in place of
// what the data holds; no items erases the property. Whether it changed.
bool WriteXmpItems(Exiv2::XmpData* xmp, const std::string& key, Exiv2::TypeId type,
                   const std::vector<std::string>& items);

}  // namespace concord::store

#endif  // CONCORD_HOST_XMP_STRUCT_PATH_H_
