// SPDX-License-Identifier: MIT
// exiv2's XMP data as the property tree a packet is written from, datum by
// datum as exiv2's own encoder lays it out: a key's path makes the
// structs, arrays and items it runs through ("Xmp.x.List[2]/y:Field"), an
// array or struct datum gives the form of its node, a language
// alternative gets one item per language (an empty text none). Names get
// the prefix other programs write for their namespace. Values are checked
// the way exiv2 checks them: text that is not UTF-8 (or holds U+FFFE or
// U+FFFF) is refused, control characters XML cannot hold become spaces, and
// a value ends at a NUL.
#ifndef CONCORD_HOST_STORE_XMP_DATA_TREE_H_
#define CONCORD_HOST_STORE_XMP_DATA_TREE_H_

#include <exiv2/exiv2.hpp>
#include <string>

#include "host/store/xmp_node.h"

namespace concord::store {

// False, with the reason in plain words, for data exiv2 could not encode
// either (a key of no known namespace, a path through a simple value, a
// value that is not UTF-8, ...).
bool BuildXmpTree(const Exiv2::XmpData& xmp, XmpTree* tree, std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_DATA_TREE_H_
