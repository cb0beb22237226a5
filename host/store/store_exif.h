// SPDX-License-Identifier: MIT
// The store's Exif and TIFF items: tags of the first image directory, of the
// Exif sub-directory and of the GPS directory, addressed by directory and
// tag number, and the directories themselves as forms.
#ifndef CONCORD_HOST_STORE_EXIF_H_
#define CONCORD_HOST_STORE_EXIF_H_

#include <cstdint>
#include <optional>
#include <string>

#include "concord/concord.h"
#include "host/store/exif_entries.h"
#include "host/store/store_path.h"
#include "host/store/store_state.h"

namespace concord::store {

int32_t GetExifItem(const StoreState& state, const StoreItem& item, CmxVariant_i* out);
int32_t SetExifItem(StoreState* state, const StoreItem& item, CmxVariant_i* in);
// STORE_S_NOTHING when there was nothing to remove.
int32_t RemoveExifItem(StoreState* state, const StoreItem& item);
bool ExifItemExists(const StoreState& state, const StoreItem& item);

// A copyright an earlier writer left in the Exif sub-directory alone moves
// to the first image directory, where every reader looks; one that the
// first directory holds too, with the same text, goes. Two different texts
// are both kept. Whether exif changed. A save applies this to what it
// writes, so that the next write of a file moves it.
bool MoveEarlierCopyright(ExifEntries* exif);

// The Exif orientation; a set or removal takes the copy the file's own XMP
// keeps (tiff:Orientation) along when it has one.
std::optional<uint16_t> GetExifOrientation(const StoreState& state);
int32_t SetExifOrientation(StoreState* state, uint16_t value);
int32_t RemoveExifOrientation(StoreState* state);
// That XMP copy; none for a sidecar, whose orientation is its own.
std::optional<uint16_t> GetXmpOrientation(const StoreState& state);

// A file whose changes go to a sidecar keeps its orientation there, as
// tiff:Orientation (the original's Exif is only read). Get gives nothing
// for any other file; Remove refuses (STORE_E_READONLY) when the
// original's own XMP holds one, which would be read again.
std::optional<uint16_t> GetSidecarOrientation(const StoreState& state);
int32_t SetSidecarOrientation(StoreState* state, uint16_t value);
int32_t RemoveSidecarOrientation(StoreState* state);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_EXIF_H_
