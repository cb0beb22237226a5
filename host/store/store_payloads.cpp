// SPDX-License-Identifier: MIT
#include "host/store/store_payloads.h"

#include "host/store/exif_edits.h"
#include "host/store/exif_kept.h"
#include "host/store/exif_required_tags.h"
#include "host/store/store_exif.h"
#include "host/store/xmp_decode.h"
#include "host/store/xmp_encode.h"

namespace concord::store {

bool DecodePayloads(formats::MetadataPayloads payloads, const char* format, StoreState* state,
                    std::string* reason) {
  state->exif.byte_order = Exiv2::littleEndian;
  if (payloads.exif && !payloads.exif->empty()) {
    const std::string corrupt = std::string("corrupt Exif data in the ") + format + " file: ";
    try {
      state->exif.byte_order = Exiv2::ExifParser::decode(
          state->exif.data, payloads.exif->data(), static_cast<uint32_t>(payloads.exif->size()));
    } catch (const std::exception& e) {
      *reason = corrupt + e.what();
      return false;
    }
    if (state->exif.byte_order == Exiv2::invalidByteOrder) {
      *reason = corrupt + "no TIFF header";
      return false;
    }
  }
  if (payloads.xmp) {
    if (payloads.xmp->size() > XmpPacketLimit()) {
      *reason = XmpTooLarge("the file's XMP packet", payloads.xmp->size());
      return false;
    }
    state->xmp.present = true;
    // A packet that cannot be parsed is kept as it is and refuses changes.
    Exiv2::XmpData xmp;
    std::string ignored;
    state->xmp.unreadable = !DecodeXmpPacket(*payloads.xmp, &xmp, &ignored);
    state->xmp.Load(std::move(xmp));
  }
  state->exif.original = state->exif.data;
  state->payloads = std::move(payloads);
  return true;
}

bool EncodePayloads(const StoreState& state, formats::MetadataPayloads* update,
                    std::string* reason) {
  *update = formats::MetadataPayloads();
  Exiv2::ExifData intended = state.exif.data;
  const bool moved = MoveEarlierCopyright(&intended);
  if (!state.exif.changed && !moved) {
    update->exif = state.payloads.exif;
  } else {
    // The file's own block edited where the changes lie, so that the
    // offsets a maker note relies on still hold.
    const std::vector<uint8_t> none;
    RaiseExifVersionForOffsets(state.exif.original, &intended);
    if (!EditedExifBlock(state.payloads.exif ? *state.payloads.exif : none, state.exif.original,
                         intended, formats::TiffSizeLimit(), &update->exif, reason))
      return false;
  }
  if (!state.xmp.changed) {
    update->xmp = state.payloads.xmp;
  } else if (!state.xmp.Empty()) {
    std::string packet;
    if (!EncodeXmpPacket(state.xmp, XmpLayout::kCompact, &packet, reason)) return false;
    if (packet.size() > XmpPacketLimit()) {
      *reason = XmpTooLarge("the new XMP packet", packet.size()) + "; the file was left as it is";
      return false;
    }
    update->xmp = std::move(packet);
  }
  return true;
}

bool PayloadsWritten(const StoreState& state, const StoreState& written, std::string* reason) {
  Exiv2::ExifData intended = state.exif.data;
  MoveEarlierCopyright(&intended);
  if (!ExifTagsKept(intended, written.exif.data, reason)) return false;
  if (written.xmp.Data().count() != state.xmp.Data().count()) {
    *reason = "the XMP packet was not written as intended; the file was left as it is";
    return false;
  }
  return true;
}

}  // namespace concord::store
