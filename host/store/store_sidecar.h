// SPDX-License-Identifier: MIT
// A file whose own metadata is only read, with its changes going to an XMP
// sidecar. Reads see the original's Exif and IIM block as they are, and as
// XMP the sidecar's properties together with those of the original's own
// XMP that the sidecar lacks (the sidecar wins property by property). Every
// change is an XMP change and lands in the sidecar, which is made when
// missing. An XMP file opened on its own is such a sidecar without an
// original.
//
// Which sidecar: "NAME.xmp" or "NAME.EXT.xmp" (either ending ".xmp" or
// ".XMP"), whichever exists; when both do, the one modified last, with a
// warning. A "NAME.xmp" whose photoshop:SidecarForExtension names another
// extension belongs to another original and is passed over. A new sidecar
// takes the name the options ask for; a new "NAME.xmp" whose name another
// file shares ("IMG_1.MOV" beside "IMG_1.CR3") records the original's
// extension in photoshop:SidecarForExtension.
#ifndef CONCORD_HOST_STORE_SIDECAR_H_
#define CONCORD_HOST_STORE_SIDECAR_H_

#include <string>

#include "host/store/file_kind.h"
#include "host/store/store_state.h"

namespace concord::store {

// False, with a plain-words reason, when the original cannot be read, an
// existing sidecar cannot be read or parsed (it is then never replaced), or
// the options refuse a read-only original (SidecarUse::kNever).
// state->kind tells what the file is.
bool LoadSidecarBackedState(const std::string& path, const StoreOptions& options, StoreState* state,
                            std::string* reason);

// Writes the sidecar when its XMP changed. On failure returns false with a
// plain-words reason; the sidecar on disk is as it was and the state keeps
// its changes.
bool SaveSidecar(StoreState* state, std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_SIDECAR_H_
