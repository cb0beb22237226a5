// SPDX-License-Identifier: MIT
// The RDF of an XMP packet read into its property tree, the way exiv2's
// XMP reader reads it: the rdf:RDF element (the one inside x:xmpmeta when
// a packet holds several), its rdf:Description elements with their
// properties as attributes or elements, literal values, rdf:resource,
// rdf:parseType="Resource", structs as nested descriptions or typed nodes,
// rdf:Bag, rdf:Seq and rdf:Alt arrays, and qualifiers, written as
// attributes or in the rdf:value form. A packet with no rdf:RDF element
// holds no properties; anything else RDF does not allow in XMP (a
// property given twice, rdf:li outside an array, rdf:parseType="Literal",
// mismatched rdf:about values, ...) makes the packet unreadable.
#ifndef CONCORD_HOST_STORE_XMP_RDF_READER_H_
#define CONCORD_HOST_STORE_XMP_RDF_READER_H_

#include <string>
#include <string_view>

#include "host/store/xmp_node.h"

namespace concord::store {

// False, with the reason in plain words, for a packet that is not
// readable XMP.
bool ReadXmpRdf(std::string_view packet, XmpTree* tree, std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_RDF_READER_H_
