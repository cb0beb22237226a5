// SPDX-License-Identifier: MIT
#include "host/store/xmp_node.h"

#include <algorithm>

#include "host/store/xmp_namespaces.h"

namespace concord::store {
namespace {

// Finds, adds and indexes the nodes of the XMP property tree. Children and qualifiers are found by
// a linear scan that returns the first match, while namespaces and schemas go through hash maps
// that hold positions in vectors. Those positions hold only while entries are appended, so
// removing schemas means rebuilding their index.
XmpNode* Named(std::vector<XmpNode>& nodes, std::string_view name) {
  for (XmpNode& node : nodes) {
    if (node.name == name) return &node;
  }
  return nullptr;
}

}  // namespace

XmpNode* XmpNode::Child(std::string_view child_name) { return Named(children, child_name); }

const XmpNode* XmpNode::Child(std::string_view child_name) const {
  for (const XmpNode& node : children) {
    if (node.name == child_name) return &node;
  }
  return nullptr;
}

XmpNode* XmpNode::Qualifier(std::string_view qualifier_name) {
  return Named(qualifiers, qualifier_name);
}

XmpNode& XmpNode::AddQualifier(std::string qualifier_name, uint32_t qualifier_ns,
                               std::string text) {
  XmpNode qualifier;
  qualifier.name = std::move(qualifier_name);
  qualifier.ns = qualifier_ns;
  qualifier.value = std::move(text);
  qualifier.flags = kXmpIsQualifier;
  // The place depends on the flags set so far: with xml:lang present rdf:type goes to index 1,
  // otherwise to index 0. The reference returned is good until the list next changes.
  auto at = qualifiers.end();
  if (qualifier.name == "xml:lang") {
    at = qualifiers.begin();
    flags |= kXmpHasLang;
  } else if (qualifier.name == "rdf:type") {
    at = qualifiers.begin() + ((flags & kXmpHasLang) != 0 && !qualifiers.empty() ? 1 : 0);
    flags |= kXmpHasType;
  }
  flags |= kXmpHasQualifiers;
  return *qualifiers.insert(at, std::move(qualifier));
}

// Splits at the first colon; a name without one, such as "[]", has an empty prefix and is all
// local part.
std::string_view PrefixOfName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string_view LocalOfName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

uint32_t XmpTree::Intern(std::string_view uri) {
  // Index 0 is the empty string that namespaces starts with, so the first real URI gets 1.
  if (uri.empty()) return 0;
  const auto [at, made] =
      namespace_index_.emplace(std::string(uri), static_cast<uint32_t>(namespaces.size()));
  if (made) namespaces.emplace_back(uri);
  return at->second;
}

XmpNode* XmpTree::Schema(std::string_view uri) {
  const auto found = schema_index_.find(std::string(uri));
  // The pointer goes stale when SchemaMade adds a schema, since the vector may move.
  return found == schema_index_.end() ? nullptr : &schemas[found->second];
}

XmpNode& XmpTree::SchemaMade(std::string_view uri) {
  const auto [at, made] = schema_index_.emplace(std::string(uri), schemas.size());
  if (made) {
    XmpNode schema;
    schema.name = std::string(uri);
    schema.ns = Intern(uri);
    schema.flags = kXmpSchema;
    schemas.push_back(std::move(schema));
  }
  return schemas[at->second];
}

std::string XmpTree::PrefixFor(std::string_view uri) const {
  const auto found = declared.find(std::string(uri));
  if (found != declared.end()) return found->second;
  return ConventionalPrefixOf(uri);
}

void XmpTree::RemoveEmptySchemas() {
  std::erase_if(schemas, [](const XmpNode& schema) { return schema.children.empty(); });
  // Erasing shifts the schemas behind the gap, so every stored position is worked out anew.
  schema_index_.clear();
  for (size_t i = 0; i < schemas.size(); ++i) schema_index_.emplace(schemas[i].name, i);
}

}  // namespace concord::store
