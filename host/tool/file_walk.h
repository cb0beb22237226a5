// SPDX-License-Identifier: MIT
// Turns the FILE|DIR operands into the list of files to process: files as
// named, directories walked for the formats of the format table, in a
// stable order. Nothing is opened but directories: a file's type comes from
// its status, so a named pipe never blocks the walk.
#ifndef CONCORD_HOST_TOOL_FILE_WALK_H_
#define CONCORD_HOST_TOOL_FILE_WALK_H_

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "host/tool/file_formats.h"

namespace concord::tool {

struct WalkOptions {
  bool recurse = true;
  // -L: symbolic links met in a walk are followed wherever they lead, to
  // files and to directories.
  bool follow_links = false;
  // Only these rows are taken from directories; empty: every walked row.
  std::vector<const FileFormatRow*> extensions;
};

// Why a directory entry was passed over.
enum class SkipReason {
  kFormat,         // no format the walk takes (by its extension)
  kExtension,      // a format, but not one of --ext
  kNotRegular,     // a named pipe, socket or device
  kSubdirectory,   // --no-recurse
  kDirectoryLink,  // a symbolic link to a directory, not followed without -L
  kOrphanSidecar,  // an XMP file beside no file of its name (a paired one is not counted)
  kOutsideLink,    // a symbolic link to a file outside the walked trees, not followed without -L
};
inline constexpr size_t kSkipReasonCount = 7;

// "3 not photos by extension", "2 excluded by --ext", ...
std::string SkipReasonText(SkipReason reason, size_t count);

struct WalkResult {
  std::vector<std::string> files;
  // One plain-words line per operand or directory that could not be read.
  std::vector<std::string> failures;
  size_t failed_files = 0;        // operands or entries that could not be taken
  size_t failed_directories = 0;  // directories whose entries could not all be read
  size_t directories = 0;         // directory operands walked
  std::array<size_t, kSkipReasonCount> skipped{};
};

// A named file is taken whatever its name, when it is a regular file (or a
// link to one); inside directories only the extensions of the walk are
// taken, sorted by path, and an XMP sidecar never on its own. A symbolic
// link named on the command line is followed. Inside a walk, without -L, a
// link to a file is followed only when the file lies in the tree of a
// directory operand (the file is reached anyway, or was meant to be), and a
// link to a directory not at all: nothing a walk changes lies outside the
// trees it was given. With -L every link is followed, and a directory
// reached twice (through a link, or a loop of them) is walked once. A
// directory that cannot be read gets one failure line and the walk goes on
// with everything else.
WalkResult WalkOperands(const std::vector<std::string>& operands, const WalkOptions& options);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FILE_WALK_H_
