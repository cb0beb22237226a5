// SPDX-License-Identifier: MIT
// The XMP packet a save writes, encoded from the store's properties by this
// store's own encoder (xmp_data_tree and xmp_serialize), laid out as exiv2
// lays out its packets and read back by exiv2 and by other programs to the
// same properties. exiv2 writes every description with an empty rdf:about;
// a packet that named its resource (a UUID, as some programs write) keeps
// that name, so that only the properties a change wrote differ.
#ifndef CONCORD_HOST_XMP_ENCODE_H_
#define CONCORD_HOST_XMP_ENCODE_H_

#include <cstdint>
#include <string>

#include "host/store/xmp_packet.h"

namespace concord::store {

// How each container holds its packet, as other writers lay it out: a
// JPEG's compact and without formatting, a TIFF's, a PNG's and a WebP's
// compact, a sidecar's without the packet wrapper.
enum class XmpLayout : uint32_t {
  kJpeg = Exiv2::XmpParser::useCompactFormat | Exiv2::XmpParser::omitAllFormatting,
  kCompact = Exiv2::XmpParser::useCompactFormat,
  kSidecar = Exiv2::XmpParser::omitPacketWrapper,
};

// The packet of xmp's properties; false, with a plain-words reason, when
// they cannot be encoded.
bool EncodeXmpPacket(const XmpPacket& xmp, XmpLayout layout, std::string* packet,
                     std::string* reason);

// The packet of the properties alone, every description about "" (no
// properties give no packet, as exiv2 gives none).
bool EncodeXmpData(const Exiv2::XmpData& xmp, XmpLayout layout, std::string* packet,
                   std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_XMP_ENCODE_H_
