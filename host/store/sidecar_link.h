// SPDX-License-Identifier: MIT
// What a store keeps about the XMP sidecar of a file that is only read: the
// sidecar's name and state on disk, the original's own XMP (which the
// sidecar's properties override and which is never written), and which of
// the original's forms a change could not reach.
#ifndef CONCORD_HOST_SIDECAR_LINK_H_
#define CONCORD_HOST_SIDECAR_LINK_H_

#include <exiv2/exiv2.hpp>
#include <string>
#include <vector>

#include "host/disk/safe_save.h"

namespace concord::store {

struct SidecarLink {
  std::string path;  // the sidecar, existing or to be made
  bool exists = false;
  disk::FileIdentity identity;  // as read, while it exists
  // The original's extension as its name has it ("CR3"), recorded in a new
  // sidecar whose name another original shares.
  std::string original_extension;
  Exiv2::XmpData embedded;           // the original's own XMP
  bool embedded_unreadable = false;  // the original's packet cannot be parsed
  std::vector<std::string> warnings;
  bool left_exif = false;
  bool left_iptc = false;
  bool left_xmp = false;
};

}  // namespace concord::store

#endif  // CONCORD_HOST_SIDECAR_LINK_H_
