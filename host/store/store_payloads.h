// SPDX-License-Identifier: MIT
// The Exif and XMP payloads of a PNG or WebP file and a store's state:
// decoded when the file is read, and for a save kept byte for byte where
// they did not change, encoded afresh where they did.
#ifndef CONCORD_HOST_STORE_PAYLOADS_H_
#define CONCORD_HOST_STORE_PAYLOADS_H_

#include <memory>
#include <string>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"
#include "host/formats/metadata_payloads.h"
#include "host/store/store_state.h"

namespace concord::store {

// Fills the state's Exif, XMP and byte order from the payloads, which it
// keeps in state->payloads. A packet that cannot be parsed is kept as it is
// and refuses changes. False, with a plain-words reason naming the format,
// for Exif data that cannot be decoded.
bool DecodePayloads(formats::MetadataPayloads payloads, const char* format, StoreState* state,
                    std::string* reason);

// What the file is to hold once the state is saved.
bool EncodePayloads(const StoreState& state, formats::MetadataPayloads* update,
                    std::string* reason);

// The state read back from what a save is about to write, against the
// state it was built from: no Exif tag dropped, every XMP property there.
bool PayloadsWritten(const StoreState& state, const StoreState& written, std::string* reason);

// The new file a PNG or WebP save laid out, read by load as a fresh open
// of it would read it (its image data from the old file, never read); null
// with *reason set when it does not read back.
using ChunkedLoad = bool (*)(const disk::ByteSource& source, StoreState* state,
                             std::string* reason);
std::unique_ptr<StoreState> ReadBackChunked(const StoreState& state,
                                            const disk::NewFileContent& content, ChunkedLoad load,
                                            std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_PAYLOADS_H_
