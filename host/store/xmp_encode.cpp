// SPDX-License-Identifier: MIT
#include "host/store/xmp_encode.h"

#include <string_view>

namespace concord::store {
namespace {

constexpr std::string_view kAbout = "rdf:about=\"";

// The first non-empty rdf:about of a packet, as written (quotes excluded).
std::string_view AboutOf(std::string_view packet) {
  for (size_t at = packet.find(kAbout); at != std::string_view::npos;
       at = packet.find(kAbout, at + 1)) {
    const size_t begin = at + kAbout.size();
    const size_t end = packet.find('"', begin);
    if (end == std::string_view::npos) return {};
    if (end > begin) return packet.substr(begin, end - begin);
  }
  return {};
}

}  // namespace

bool EncodeXmpPacket(const XmpPacket& xmp, XmpLayout layout, std::string* packet,
                     std::string* reason) {
  packet->clear();
  if (Exiv2::XmpParser::encode(*packet, xmp.Data(), static_cast<uint16_t>(layout)) != 0) {
    *reason = "cannot encode the XMP packet";
    return false;
  }
  const std::string_view about = AboutOf(xmp.Data().xmpPacket());
  // A name with a quote or markup in it did not come from a well-formed
  // attribute; it is not carried over.
  if (about.empty() || about.find_first_of("<>&\"") != std::string_view::npos) return true;
  std::string written(kAbout);
  written += "\"";
  for (size_t at = packet->find(written); at != std::string::npos;
       at = packet->find(written, at + kAbout.size() + about.size() + 1)) {
    packet->replace(at, written.size(), std::string(kAbout) + std::string(about) + "\"");
  }
  return true;
}

}  // namespace concord::store
