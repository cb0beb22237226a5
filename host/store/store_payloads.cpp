// SPDX-License-Identifier: MIT
#include "host/store/store_payloads.h"

#include "host/disk/new_file_source.h"
#include "host/store/exif_edits.h"
#include "host/store/exif_required_tags.h"
#include "host/store/store_exif.h"
#include "host/store/xmp_decode.h"
#include "host/store/xmp_encode.h"

namespace concord::store {

bool DecodePayloads(formats::MetadataPayloads payloads, const char* format, StoreState* state,
                    std::string* reason) {
  if (payloads.exif && !payloads.exif->empty()) {
    std::string error;
    if (!ReadExifEntries(*payloads.exif, &state->exif.data, &error)) {
      *reason = std::string("corrupt Exif data in the ") + format + " file: " + error;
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
    state->xmp.unreadable = !DecodeXmpPacket(std::move(*payloads.xmp), &xmp, &ignored);
    // A packet that was read is held by the properties beside them, moved
    // there; only an unreadable one is kept here as well.
    if (state->xmp.unreadable) {
      *payloads.xmp = xmp.xmpPacket();
    } else {
      payloads.xmp.reset();
    }
    state->xmp.Load(std::move(xmp));
  }
  state->exif.original = state->exif.data;
  state->payloads = std::move(payloads);
  return true;
}

namespace {

// The Exif entries a save writes: the store's, the copyright where readers
// look, the version that names the offset tags; *moved: the copyright
// moved.
ExifEntries IntendedPayloadExif(const StoreState& state, bool* moved) {
  ExifEntries intended = state.exif.data;
  *moved = MoveEarlierCopyright(&intended);
  RaiseExifVersionForOffsets(state.exif.original, &intended);
  return intended;
}

}  // namespace

bool EncodePayloads(const StoreState& state, formats::MetadataPayloads* update,
                    std::string* reason) {
  *update = formats::MetadataPayloads();
  bool moved = false;
  const ExifEntries intended = IntendedPayloadExif(state, &moved);
  if (!state.exif.changed && !moved) {
    update->exif = state.payloads.exif;
  } else {
    // The file's own block edited where the changes lie, so that the
    // offsets a maker note relies on still hold.
    const std::vector<uint8_t> none;
    if (!EditedExifBlock(state.payloads.exif ? *state.payloads.exif : none, state.exif.original,
                         intended, formats::TiffSizeLimit(), &update->exif, reason))
      return false;
  }
  if (!state.xmp.changed) {
    if (state.payloads.xmp) {
      update->xmp = state.payloads.xmp;
    } else if (state.xmp.present) {
      update->xmp = state.xmp.Data().xmpPacket();
    }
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
  bool moved = false;
  const ExifEntries intended = IntendedPayloadExif(state, &moved);
  std::string error;
  if ((state.exif.changed || moved) && !ExifEntriesHold(written.exif.data, intended, &error)) {
    *reason = error + "; the file was left as it is";
    return false;
  }
  if (written.xmp.Data().count() != state.xmp.Data().count()) {
    *reason = "the XMP packet was not written as intended; the file was left as it is";
    return false;
  }
  return true;
}

std::unique_ptr<StoreState> ReadBackChunked(const StoreState& state,
                                            const disk::NewFileContent& content, ChunkedLoad load,
                                            std::string* reason) {
  auto written = std::make_unique<StoreState>();
  written->path = state.path;
  written->kind = state.kind;
  std::string error;
  if (!load(disk::NewFileSource(content, *state.source), written.get(), &error)) {
    *reason = "the written file would not read back (" + error + "); the file was left as it is";
    return nullptr;
  }
  return written;
}

}  // namespace concord::store
