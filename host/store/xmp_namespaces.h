// SPDX-License-Identifier: MIT
// The prefixes of XMP namespaces, for the packet decoder and encoder.
//
// exiv2 names a property "Xmp.<prefix>.<Name>" by its own prefix for the
// namespace ("iptcExt" for the IPTC extension), and a namespace it does not
// know is registered with it under the prefix the packet declared. The
// fields and qualifiers inside a property ("Xmp.iptcExt.LocationShown[1]/
// Iptc4xmpExt:City") keep the packet's own prefix, as exiv2 shows them. A
// prefix is never moved to another namespace: a packet that binds "dc" to a
// namespace of its own gets "dc_1_" for it instead, where exiv2 would have
// moved "dc" for the whole process. Namespaces are recorded as written:
// "http://example.com/ns" stays without the slash exiv2 would add to it.
//
// Every function may be called from any thread; a namespace once given a
// prefix keeps it for the life of the process.
#ifndef CONCORD_HOST_STORE_XMP_NAMESPACES_H_
#define CONCORD_HOST_STORE_XMP_NAMESPACES_H_

#include <string>
#include <string_view>

namespace concord::store {

// The namespace URIs of the two names RDF itself uses.
inline constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// The prefix of the keys of the properties of namespace uri, registered
// with exiv2 first if it knows none; declared is the prefix the packet
// gave it. Empty when exiv2 refuses the registration.
std::string KeyPrefixOf(std::string_view uri, std::string_view declared);

// The prefix a field or qualifier of namespace uri is named with inside a
// key's path: declared itself unless it already stands for another
// namespace, then the namespace's key prefix.
std::string PathPrefixOf(std::string_view uri, std::string_view declared);

// The namespace a prefix of a key or of a path stands for; empty for none.
std::string NamespaceOfPrefix(std::string_view prefix);

// The prefix a written packet declares for namespace uri: the one other
// programs use for it ("Iptc4xmpCore" rather than exiv2's "iptc"), else its
// key prefix.
std::string WrittenPrefixOf(std::string_view uri);

// The prefix most programs give namespace uri when a packet declares none
// for it: "Iptc4xmpCore", "xmpMM"; empty for a namespace neither this file
// nor exiv2 knows.
std::string ConventionalPrefixOf(std::string_view uri);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_NAMESPACES_H_
