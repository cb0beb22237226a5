// SPDX-License-Identifier: MIT
// An XMP packet as the store reads and writes it: decoded by the store's
// own decoder (refused with a reason, never a crash), then encoded in each
// layout a file holds its packet in. What the encoder writes must decode
// again, and what that gives must come back unchanged through one more
// round: a packet written from a file's properties reads back to them.
#include <cstddef>
#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "host/store/xmp_decode.h"
#include "host/store/xmp_encode.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string Describe(const Exiv2::XmpData& xmp) {
  std::ostringstream text;
  for (const Exiv2::Xmpdatum& datum : xmp)
    text << datum.key() << ' ' << datum.typeId() << ' ' << datum.value().toString() << '\n';
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = [] {
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    return true;
  }();
  (void)initialized;
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  Exiv2::XmpData xmp;
  std::string reason;
  if (!concord::store::DecodeXmpPacket(packet, &xmp, &reason)) {
    Require(!reason.empty() && xmp.empty() && xmp.xmpPacket() == packet);
    return 0;
  }
  using concord::store::XmpLayout;
  for (XmpLayout layout : {XmpLayout::kJpeg, XmpLayout::kCompact, XmpLayout::kSidecar}) {
    std::string written;
    if (!concord::store::EncodeXmpData(xmp, layout, &written, &reason)) {
      Require(!reason.empty());
      continue;
    }
    Require(xmp.empty() == written.empty());
    if (written.empty()) continue;
    Exiv2::XmpData once;
    Require(concord::store::DecodeXmpProperties(written, &once, &reason));
    std::string again;
    Require(concord::store::EncodeXmpData(once, layout, &again, &reason));
    Exiv2::XmpData twice;
    Require(concord::store::DecodeXmpProperties(again, &twice, &reason));
    Require(Describe(once) == Describe(twice));
  }
  return 0;
}
