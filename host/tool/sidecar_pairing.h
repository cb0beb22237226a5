// SPDX-License-Identifier: MIT
// Which XMP files a directory walk finds are sidecars of other files there
// and so never listed as files of their own: "NAME.EXT.xmp" beside
// "NAME.EXT", "NAME.xmp" beside any "NAME.EXT" (either ending in any case).
// An XMP file without such a partner is a sidecar whose original is gone;
// the walk passes it over too, and counts it. The store finds a file's
// sidecar itself when it opens the file.
#ifndef CONCORD_HOST_TOOL_SIDECAR_PAIRING_H_
#define CONCORD_HOST_TOOL_SIDECAR_PAIRING_H_

#include <string>
#include <vector>

namespace concord::tool {

// Whether the name ends in ".xmp", any case.
bool IsXmpName(const std::string& name);

class DirectoryNames {
 public:
  // The names of one directory's entries, without the directory.
  explicit DirectoryNames(std::vector<std::string> names);

  // For an XMP name: whether another entry is its original.
  bool HasOriginal(const std::string& xmp_name) const;

 private:
  std::vector<std::string> names_;  // sorted
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_SIDECAR_PAIRING_H_
