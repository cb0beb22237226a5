// SPDX-License-Identifier: MIT
#include "host/store/xmp_encode.h"

#include <string_view>

#include "host/store/xmp_data_tree.h"
#include "host/store/xmp_serialize.h"

namespace concord::store {
namespace {

constexpr std::string_view kAbout = "rdf:about=\"";

// The first non-empty rdf:about of a packet, as written (quotes excluded).
std::string_view AboutOf(std::string_view packet) {
  // An empty name is passed over and the search goes on: with rdf:about="" on the first
  // description and rdf:about="uuid:1" on the second, the result is uuid:1. A value without a
  // closing quote ends the search with no name. The result is a view into packet and lives no
  // longer than it does.
  for (size_t at = packet.find(kAbout); at != std::string_view::npos;
       at = packet.find(kAbout, at + 1)) {
    const size_t begin = at + kAbout.size();
    const size_t end = packet.find('"', begin);
    if (end == std::string_view::npos) return {};
    if (end > begin) return packet.substr(begin, end - begin);
  }
  return {};
}

bool Encode(const Exiv2::XmpData& xmp, XmpLayout layout, std::string_view about,
            std::string* packet, std::string* reason) {
  packet->clear();
  // No properties is a success with an empty packet, and reason is left untouched.
  if (xmp.empty()) return true;
  XmpTree tree;
  std::string why;
  // A layout's value is a set of exiv2's format flags, so each bit is tested alone. kJpeg gives a
  // wrapper, compact form and no formatting; kSidecar gives no wrapper, the long form and
  // formatting.
  const auto flags = static_cast<uint32_t>(layout);
  XmpWriteLayout written;
  written.packet_wrapper = (flags & Exiv2::XmpParser::omitPacketWrapper) == 0;
  written.compact = (flags & Exiv2::XmpParser::useCompactFormat) != 0;
  written.formatting = (flags & Exiv2::XmpParser::omitAllFormatting) == 0;
  if (!BuildXmpTree(xmp, &tree, &why)) {
    *reason = "cannot encode the XMP packet: " + why;
    return false;
  }
  tree.about = about;
  if (!SerializeXmpTree(tree, written, packet, &why)) {
    // Whatever the serializer wrote before it failed is dropped, so a false result comes with an
    // empty packet.
    packet->clear();
    *reason = "cannot encode the XMP packet: " + why;
    return false;
  }
  return true;
}

}  // namespace

bool EncodeXmpData(const Exiv2::XmpData& xmp, XmpLayout layout, std::string* packet,
                   std::string* reason) {
  // The empty name leaves every description about "", even when xmp keeps a packet that names its
  // resource.
  return Encode(xmp, layout, {}, packet, reason);
}

bool EncodeXmpPacket(const XmpPacket& xmp, XmpLayout layout, std::string* packet,
                     std::string* reason) {
  std::string_view about = AboutOf(xmp.Data().xmpPacket());
  // A name with a quote or markup in it did not come from a well-formed
  // attribute; it is not carried over.
  if (about.find_first_of("<>&\"") != std::string_view::npos) about = {};
  return Encode(xmp.Data(), layout, about, packet, reason);
}

}  // namespace concord::store
