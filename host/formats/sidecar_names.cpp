// SPDX-License-Identifier: MIT
#include "host/formats/sidecar_names.h"

#include <filesystem>
#include <system_error>

#include "host/formats/ascii_case.h"

namespace concord::formats {
namespace {

namespace fs = std::filesystem;

}  // namespace

SidecarNames SidecarNamesOf(const std::string& original) {
  SidecarNames names;
  const size_t slash = original.rfind('/');
  const size_t dot = original.rfind('.');
  // A dot counts only past the first character of the last path component: "DIR.d/IMG_1" and
  // "DIR/.hidden" have no extension, so the whole path becomes the stem.
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = has_extension ? original.substr(0, dot) : original;
  names.plain = stem + ".xmp";
  names.candidates = {stem + ".xmp", stem + ".XMP"};
  if (has_extension) {
    names.extension = original.substr(dot + 1);
    names.with_extension = original + ".xmp";
    names.candidates.push_back(original + ".xmp");
    names.candidates.push_back(original + ".XMP");
  }
  return names;
}

bool IsPlainSidecarName(const SidecarNames& names, const std::string& path) {
  // Relies on SidecarNamesOf putting the two plain names first; a default-built SidecarNames has
  // no candidates to index. Case must match exactly, so "IMG_1.Xmp" is not plain.
  return path == names.candidates[0] || path == names.candidates[1];
}

bool NameIsShared(const std::string& original) {
  const fs::path path(original);
  const std::string stem = path.stem().string();
  const std::string name = path.filename().string();
  std::error_code error;
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A directory that cannot be listed sets error rather than throwing, which ends the loop with
  // false.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string other = it->path().filename().string();
    if (other == name || other.size() <= stem.size() + 1 ||
        other.compare(0, stem.size(), stem) != 0 || other[stem.size()] != '.')
      continue;
    // "IMG_1.MOV" shares the name; "IMG_1.xmp" and "IMG_1.CR3.xmp" are
    // sidecars.
    if (HasSidecarExtension(other)) continue;
    // "IMG_1.CR3.bak" has the stem "IMG_1.CR3", so its plain sidecar would be "IMG_1.CR3.xmp", not
    // "IMG_1.xmp".
    if (other.find('.', stem.size() + 1) != std::string::npos) continue;
    return true;
  }
  return false;
}

bool HasSidecarExtension(const std::string& path) {
  // The size test keeps the unsigned subtraction from wrapping on paths shorter than four
  // characters.
  return path.size() >= 4 && EqualsIgnoringAsciiCase(path.substr(path.size() - 4), ".xmp");
}

}  // namespace concord::formats
