// SPDX-License-Identifier: MIT
#include "host/files/open_flags.h"

#include <string>

namespace concord::files {

// A bit outside allowed survives the mask: with allowed 3, flags 5 leaves 4 and is refused. The
// two sidecar flags exclude each other even when both are allowed.
bool CheckOpenFlags(unsigned flags, unsigned allowed, Failure* failure) {
  if ((flags & ~allowed) != 0 ||
      ((flags & CONCORD_OPEN_SIDECAR_ALWAYS) && (flags & CONCORD_OPEN_SIDECAR_NEVER))) {
    failure->status = Status::kArgument;
    failure->message = "unknown or contradictory open flags: " + std::to_string(flags);
    return false;
  }
  return true;
}

// Expects flags that CheckOpenFlags accepted: were both sidecar flags set, the second assignment
// would win. Fields without a flag keep their defaults.
PhotoFile::Options OptionsOf(unsigned flags) {
  PhotoFile::Options options;
  options.read_only = (flags & CONCORD_OPEN_READ_ONLY) != 0;
  if (flags & CONCORD_OPEN_SIDECAR_ALWAYS) options.store.sidecar = store::SidecarUse::kAlways;
  if (flags & CONCORD_OPEN_SIDECAR_NEVER) options.store.sidecar = store::SidecarUse::kNever;
  if (flags & CONCORD_OPEN_SIDECAR_WITH_EXTENSION)
    options.store.naming = store::SidecarNaming::kNameWithExtension;
  return options;
}

}  // namespace concord::files
