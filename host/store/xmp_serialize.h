// SPDX-License-Identifier: MIT
// A property tree written out as an XMP packet, laid out as exiv2 lays out
// its own: the <?xpacket?> wrapper with 2 KB of padding unless a sidecar's
// packet omits it, x:xmpmeta (with x:xmptk) around rdf:RDF, and in the
// compact form one rdf:Description with rdf:about, every namespace declared
// on it and the simple properties as attributes; otherwise one description
// per schema and every property an element. Values are escaped for XML
// (&amp; &lt; &gt;, &quot; in attributes, tab, line feed and carriage
// return as character references); a long simple value is written as an
// element even in the compact form, where readers stream it rather than
// hold it whole.
#ifndef CONCORD_HOST_STORE_XMP_SERIALIZE_H_
#define CONCORD_HOST_STORE_XMP_SERIALIZE_H_

#include <cstdint>
#include <string>

#include "host/store/xmp_node.h"

namespace concord::store {

// The layout, as exiv2's format flags: a sidecar's omits the packet
// wrapper, a compact one puts simple properties in attributes, and one
// without formatting has no line breaks or indentation.
struct XmpWriteLayout {
  bool packet_wrapper = true;
  bool compact = true;
  bool formatting = true;
};

// False, with a reason, when two namespaces would share a prefix.
bool SerializeXmpTree(const XmpTree& tree, const XmpWriteLayout& layout, std::string* packet,
                      std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_SERIALIZE_H_
