// SPDX-License-Identifier: MIT
#include "host/store/store_payloads.h"

#include "host/store/exif_kept.h"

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
    // A packet exiv2 cannot parse is kept as it is and refuses changes.
    Exiv2::XmpData xmp;
    state->xmp.unreadable = Exiv2::XmpParser::decode(xmp, *payloads.xmp) != 0;
    if (state->xmp.unreadable) xmp.clear();
    state->xmp.Load(std::move(xmp));
  }
  state->payloads = std::move(payloads);
  return true;
}

bool EncodePayloads(const StoreState& state, formats::MetadataPayloads* update,
                    std::string* reason) {
  *update = formats::MetadataPayloads();
  if (!state.exif.changed) {
    update->exif = state.payloads.exif;
  } else if (!state.exif.data.empty()) {
    // Encoded over a copy of the original bytes, so that exiv2 can update
    // them in place (keeping the offsets a maker note relies on) where the
    // changes allow; otherwise it lays the data out anew in the blob.
    std::vector<uint8_t> bytes = state.payloads.exif.value_or(std::vector<uint8_t>());
    Exiv2::Blob blob;
    const Exiv2::WriteMethod method = Exiv2::ExifParser::encode(
        blob, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()),
        state.exif.byte_order, state.exif.data);
    if (method == Exiv2::wmIntrusive) bytes.assign(blob.begin(), blob.end());
    if (bytes.empty()) {
      // Every tag dropped for the size: the check names the first.
      if (ExifTagsKept(state.exif.data, Exiv2::ExifData(), reason))
        *reason = "exiv2 gave no Exif data to write; the file was left as it is";
      return false;
    }
    update->exif = std::move(bytes);
  }
  if (!state.xmp.changed) {
    update->xmp = state.payloads.xmp;
  } else if (!state.xmp.Empty()) {
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, state.xmp.Data()) != 0) {
      *reason = "cannot encode the XMP packet";
      return false;
    }
    if (packet.size() > XmpPacketLimit()) {
      *reason = XmpTooLarge("the new XMP packet", packet.size()) + "; the file was left as it is";
      return false;
    }
    update->xmp = std::move(packet);
  }
  return true;
}

bool PayloadsWritten(const StoreState& state, const StoreState& written, std::string* reason) {
  if (!ExifTagsKept(state.exif.data, written.exif.data, reason)) return false;
  if (written.xmp.Data().count() != state.xmp.Data().count()) {
    *reason = "the XMP packet was not written as intended; the file was left as it is";
    return false;
  }
  return true;
}

}  // namespace concord::store
