// SPDX-License-Identifier: MIT
// The XMP packet a save writes, encoded by exiv2 from the store's
// properties. exiv2 writes every description with an empty rdf:about; a
// packet that named its resource (a UUID, as some programs write) keeps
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
// exiv2 cannot encode them.
bool EncodeXmpPacket(const XmpPacket& xmp, XmpLayout layout, std::string* packet,
                     std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_XMP_ENCODE_H_
