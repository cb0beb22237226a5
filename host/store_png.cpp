// SPDX-License-Identifier: MIT
#include "host/store_png.h"

#include <cstring>

#include "host/exif_kept.h"
#include "host/png_chunks.h"

namespace concord_host {

// Loads, rebuilds and checks a store's state for a PNG file. Loading locates the chunks, decodes
// Exif and XMP from them and keeps the whole file in the state. Building starts from those kept
// bytes and takes Exif and XMP each from the file or from the state, depending on its changed
// flag. The check then compares the original file and state with the state loaded from the built
// bytes.
bool IsPngFile(std::span<const uint8_t> bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool LoadPngState(std::vector<uint8_t> bytes, StoreState* state, std::string* reason) {
  PngLayout layout;
  PngMetadata metadata;
  if (!ParsePngLayout(bytes, &layout, reason) || !ReadPngMetadata(bytes, layout, &metadata, reason))
    return false;
  state->format = kPngFormatCode;
  // Stays in force when the file has no Exif data, so that Exif added later has a byte order to be
  // encoded in.
  state->byte_order = Exiv2::littleEndian;
  if (metadata.exif && !metadata.exif->empty()) {
    try {
      state->byte_order = Exiv2::ExifParser::decode(state->exif, metadata.exif->data(),
                                                    static_cast<uint32_t>(metadata.exif->size()));
    } catch (const std::exception& e) {
      *reason = std::string("corrupt Exif data in the PNG file: ") + e.what();
      return false;
    }
    // A missing TIFF header is reported through the result of decode, not by an exception, so it
    // needs its own test.
    if (state->byte_order == Exiv2::invalidByteOrder) {
      *reason = "corrupt Exif data in the PNG file: no TIFF header";
      return false;
    }
  }
  if (metadata.xmp) {
    state->xmp_packet_present = true;
    // A packet exiv2 cannot parse is kept as it is and refuses changes.
    state->xmp_unreadable = Exiv2::XmpParser::decode(state->xmp, *metadata.xmp) != 0;
    // Drops anything decoded before the failure. VerifyPng counts properties, and an unreadable
    // packet carried over unchanged then counts zero on both sides.
    if (state->xmp_unreadable) state->xmp.clear();
  }
  state->xmp_index.Invalidate();
  state->file = std::move(bytes);
  return true;
}

bool BuildPng(const StoreState& state, std::vector<uint8_t>* out, std::string* reason) {
  PngLayout layout;
  PngMetadata metadata;
  if (!ParsePngLayout(state.file, &layout, reason) ||
      !ReadPngMetadata(state.file, layout, &metadata, reason))
    return false;
  // Both fields start unset. Metadata that was changed and is now empty takes neither branch below
  // and stays unset, whereas unchanged metadata is passed on as the file's own bytes.
  PngMetadataUpdate update;
  if (!state.exif_changed) {
    update.exif = std::move(metadata.exif);
  } else if (!state.exif.empty()) {
    // Encoded over a copy of the original bytes, so that exiv2 can update
    // them in place (keeping the offsets a maker note relies on) where the
    // changes allow; otherwise it lays the data out anew in the blob.
    std::vector<uint8_t> bytes = metadata.exif ? std::move(*metadata.exif) : std::vector<uint8_t>();
    Exiv2::Blob blob;
    const Exiv2::WriteMethod method = Exiv2::ExifParser::encode(
        blob, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()),
        state.byte_order, state.exif);
    // Only an intrusive write puts the result in blob; otherwise the edits are already in bytes,
    // and assigning blob would lose them.
    if (method == Exiv2::wmIntrusive) bytes.assign(blob.begin(), blob.end());
    if (bytes.empty()) {
      *reason = "exiv2 gave no Exif data to write";
      return false;
    }
    update.exif = std::move(bytes);
  }
  if (!state.xmp_changed) {
    update.xmp = std::move(metadata.xmp);
  } else if (!state.xmp.empty()) {
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, state.xmp) != 0) {
      *reason = "cannot encode the XMP packet";
      return false;
    }
    update.xmp = std::move(packet);
  }
  return RewritePngMetadata(state.file, layout, update, out, reason);
}

bool VerifyPng(const StoreState& state, const StoreState& written, std::string* reason) {
  PngLayout before;
  PngLayout after;
  std::string error;
  if (!ParsePngLayout(state.file, &before, &error) ||
      !ParsePngLayout(written.file, &after, &error)) {
    *reason = "the written PNG file cannot be read back: " + error;
    return false;
  }
  if (PngImageChunks(state.file, before) != PngImageChunks(written.file, after)) {
    *reason = "the image data would have changed; the file was left as it is";
    return false;
  }
  // Exif is compared as decoded tags, since a changed block may be laid out anew and differ in its
  // bytes.
  if (!ExifTagsKept(state.exif, written.exif, reason)) return false;
  if (written.xmp.count() != state.xmp.count()) {
    *reason = "the XMP packet was not written as intended; the file was left as it is";
    return false;
  }
  return true;
}

}  // namespace concord_host
