// SPDX-License-Identifier: MIT
// The names an XMP sidecar goes by. Two conventions are in use: "IMG_1.xmp"
// (Adobe's own convention, and most commercial tools') and "IMG_1.CR3.xmp"
// (darktable's, digiKam's); either may end in ".xmp" or ".XMP".
#ifndef CONCORD_HOST_SIDECAR_NAMES_H_
#define CONCORD_HOST_SIDECAR_NAMES_H_

#include <string>
#include <vector>

namespace concord::formats {

struct SidecarNames {
  std::string plain;           // "DIR/IMG_1.xmp"
  std::string with_extension;  // "DIR/IMG_1.CR3.xmp"; empty for a name without extension
  std::string extension;       // "CR3", as the original's name has it
  // Every name an existing sidecar may have: plain first (".xmp", ".XMP"),
  // then with the extension.
  std::vector<std::string> candidates;
};

SidecarNames SidecarNamesOf(const std::string& original);

// Whether the path is one of the names of the plain form.
bool IsPlainSidecarName(const SidecarNames& names, const std::string& path);

// Whether a file other than the original and its sidecars shares the
// original's name before the extension ("IMG_1.MOV" beside "IMG_1.CR3"): a
// plain sidecar would then serve both.
bool NameIsShared(const std::string& original);

// Whether a path ends in ".xmp", any case.
bool HasSidecarExtension(const std::string& path);

}  // namespace concord::formats

#endif  // CONCORD_HOST_SIDECAR_NAMES_H_
