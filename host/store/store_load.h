// SPDX-License-Identifier: MIT
// Loading: a file's metadata becomes a store's state. It reads only what
// holds metadata (a JPEG's segments before its scan, a TIFF's directories
// and their values, the chunk headers and metadata chunks of a PNG or
// WebP file), so its cost does not grow with the image. The same
// code reads back the metadata a save is about to write, so the check of a
// save and the store's state after it are what a fresh open would give.
#ifndef CONCORD_HOST_STORE_LOAD_H_
#define CONCORD_HOST_STORE_LOAD_H_

#include <cstdint>
#include <string>

#include "host/disk/byte_source.h"
#include "host/formats/jpeg_head.h"
#include "host/formats/tiff_skeleton.h"
#include "host/store/store_state.h"

namespace concord::store {

// Reads the file by the container its kind (state->kind, set by the
// caller) names. False, with a plain-words reason, for a file that is not
// a JPEG, TIFF, PNG or WebP file this store reads, a TIFF whose image data
// is not all there, or a corrupt Photoshop resource block, IIM block or
// metadata chunk. state->source is left to the caller.
bool LoadStoreState(const std::string& path, const disk::ByteSource& source, StoreState* state,
                    std::string* reason);

// The same, from a head or a skeleton already read; state->kind as above.
bool LoadJpegState(const std::string& path, formats::JpegHead head, StoreState* state,
                   std::string* reason);
bool LoadTiffState(const std::string& path, formats::TiffSkeleton skeleton, StoreState* state,
                   std::string* reason);

// Parses the IIM block the loading found (state->iim.original, when
// state->iim.source names one) and takes the IPTC digest from the image
// resources already read. False, with a plain-words reason, for a block
// that cannot be parsed.
bool ParseFoundIim(StoreState* state, std::string* reason);

// What a JPEG save is about to write, as a store's state, made from what
// the save meant rather than parsed again: the new head (read by the
// project's own segment reader), the Exif data intended for a rewritten
// block (null: the block is kept as read; an empty one: removed), the XMP
// data with the packet encoded from it (unreadable: the packet, kept as
// read, cannot be parsed), and everything else as before held it. When the
// head's XMP is not exactly that packet, the head is read like any other.
struct WrittenJpeg {
  formats::JpegHead head;
  ExifEntries* exif = nullptr;  // taken over
  const Exiv2::XmpData* xmp = nullptr;
  const std::string* packet = nullptr;
  bool unreadable = false;
};
bool WrittenJpegState(const StoreState& before, WrittenJpeg written, StoreState* state,
                      std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_LOAD_H_
