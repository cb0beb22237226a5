// SPDX-License-Identifier: MIT
// Reading a camera raw or HEIF original, which is never written: exiv2
// opens the file itself and reads only its metadata (the image data of a
// raw file is most of it and is not needed). The IIM block comes from the
// TIFF tags of a TIFF-based raw file (with the digest in its image
// resources) or, for the others, from what exiv2 found.
#ifndef CONCORD_HOST_STORE_ORIGINAL_H_
#define CONCORD_HOST_STORE_ORIGINAL_H_

#include <string>

#include "host/store/store_state.h"

namespace concord::store {

// Fills the state's Exif, XMP (the original's own), IIM block and digest.
// False, with a plain-words reason, for a file exiv2 cannot read or whose
// IIM block or image resources are corrupt.
bool LoadReadOnlyOriginal(const std::string& path, StoreState* state, std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_ORIGINAL_H_
