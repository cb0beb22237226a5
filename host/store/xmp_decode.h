// SPDX-License-Identifier: MIT
// The XMP packet decoder: a packet's text to exiv2's XMP data, key for key
// what exiv2's own decoder gives ("Xmp.dc.subject" a bag, "Xmp.dc.title" a
// language alternative, "Xmp.iptcExt.LocationShown[1]/Iptc4xmpExt:City" a
// field of a struct in an array, "Xmp.x.Prop/?xml:lang" a qualifier, in the
// same order and with the same value types), without exiv2's XMP toolkit:
// that toolkit serialises every parse in the process behind one lock, and
// this decoder takes none but the short ones of exiv2's namespace registry.
//
// It is as safe as a reader of untrusted files must be: no entity is
// expanded and no outside file read (a document type declaration is
// refused outright), elements nested past kMaxXmpXmlDepth are refused, and
// a value is held once, not copied along the way.
#ifndef CONCORD_HOST_STORE_XMP_DECODE_H_
#define CONCORD_HOST_STORE_XMP_DECODE_H_

#include <exiv2/exiv2.hpp>
#include <string>
#include <string_view>

namespace concord::store {

// Replaces *xmp with the properties of packet and, as exiv2 does, keeps the
// packet itself beside them (xmp->xmpPacket()). An empty packet has no
// properties. False, with the reason in plain words ("it is not
// well-formed XML (mismatched tag at line 3)"), for a packet exiv2 could
// not read either; *xmp then holds no properties.
bool DecodeXmpPacket(std::string_view packet, Exiv2::XmpData* xmp, std::string* reason);
// The same, the packet moved in rather than copied; readable or not, it is
// then xmp->xmpPacket().
bool DecodeXmpPacket(std::string&& packet, Exiv2::XmpData* xmp, std::string* reason);

// The same without keeping the packet: for a caller that lets go of it.
bool DecodeXmpProperties(std::string_view packet, Exiv2::XmpData* xmp, std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_DECODE_H_
