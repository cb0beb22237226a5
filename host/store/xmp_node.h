// SPDX-License-Identifier: MIT
// The property tree of an XMP packet, between the packet's text and
// exiv2's XMP data: the decoder builds it from the RDF of a packet, the
// encoder from the data before it writes it out. Its shape is the XMP data
// model's: schemas (one per namespace) holding properties, a property
// being a simple value, a struct of named fields or an array of items, and
// any of them carrying qualifiers (xml:lang, rdf:type, ...).
//
// Children are held by value. A pointer to a node stays good while nothing
// is added to or removed from the list that holds it; the decoder only
// points at a node whose siblings are all complete.
#ifndef CONCORD_HOST_STORE_XMP_NODE_H_
#define CONCORD_HOST_STORE_XMP_NODE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace concord::store {

enum XmpNodeFlag : uint32_t {
  kXmpUri = 1u << 1,  // a simple value given as rdf:resource
  kXmpHasQualifiers = 1u << 4,
  kXmpIsQualifier = 1u << 5,
  kXmpHasLang = 1u << 6,  // among the qualifiers is xml:lang, always the first
  kXmpHasType = 1u << 7,
  kXmpStruct = 1u << 8,
  kXmpArray = 1u << 9,
  kXmpOrdered = 1u << 10,
  kXmpAlternate = 1u << 11,
  kXmpAltText = 1u << 12,          // an alternative whose items all carry a language
  kXmpImplicit = 1u << 15,         // made for a path's step, its form not known yet
  kXmpHasValueElement = 1u << 16,  // a struct holding rdf:value: a qualified value
  kXmpSchema = 1u << 31,
};
inline constexpr uint32_t kXmpComposite = kXmpStruct | kXmpArray;
inline constexpr uint32_t kXmpArrayForm = kXmpArray | kXmpOrdered | kXmpAlternate | kXmpAltText;

// The name of every array item.
inline constexpr std::string_view kXmpItemName = "[]";

struct XmpNode {
  // "prefix:Name" ("[]" for an array item); for a schema its namespace.
  std::string name;
  std::string value;
  // The encoder writes a value exiv2's data keeps from where it lies,
  // instead of a copy in value.
  std::string_view borrowed;
  uint32_t flags = 0;
  // The namespace of the name, an index into XmpTree::namespaces.
  uint32_t ns = 0;
  std::vector<XmpNode> children;
  std::vector<XmpNode> qualifiers;

  bool IsSimple() const { return (flags & kXmpComposite) == 0; }
  std::string_view Text() const { return borrowed.empty() ? std::string_view(value) : borrowed; }

  // The child or qualifier of that name, or null.
  XmpNode* Child(std::string_view child_name);
  const XmpNode* Child(std::string_view child_name) const;
  XmpNode* Qualifier(std::string_view qualifier_name);

  // Adds a qualifier where the data model keeps it: xml:lang first,
  // rdf:type after it, any other last.
  XmpNode& AddQualifier(std::string qualifier_name, uint32_t qualifier_ns, std::string text);
};

// The prefix of a name ("dc" of "dc:title"; empty without one) and the rest.
std::string_view PrefixOfName(std::string_view name);
std::string_view LocalOfName(std::string_view name);

struct XmpTree {
  // The first non-empty rdf:about of the packet.
  std::string about;
  std::vector<XmpNode> schemas;
  // Every namespace a name of the tree is in; index 0 is no namespace.
  std::vector<std::string> namespaces{std::string()};
  // The prefix the packet last declared for each namespace it declared.
  std::unordered_map<std::string, std::string> declared;

  uint32_t Intern(std::string_view uri);
  const std::string& NamespaceOf(const XmpNode& node) const { return namespaces[node.ns]; }
  XmpNode* Schema(std::string_view uri);
  // The schema of uri, made last when there is none.
  XmpNode& SchemaMade(std::string_view uri);
  // The prefix names of namespace uri are given: the one the packet
  // declared last, else the conventional one.
  std::string PrefixFor(std::string_view uri) const;
  // Drops the schemas left without properties.
  void RemoveEmptySchemas();

 private:
  std::unordered_map<std::string, uint32_t> namespace_index_;
  std::unordered_map<std::string, size_t> schema_index_;
};

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_NODE_H_
