// SPDX-License-Identifier: MIT
// Turns the FILE|DIR operands into the list of files to process: files as
// named, directories walked recursively for JPEG and TIFF files, in a stable
// order.
#ifndef CONCORD_HOST_TOOL_FILE_WALK_H_
#define CONCORD_HOST_TOOL_FILE_WALK_H_

#include <string>
#include <vector>

namespace concord_tool {

struct WalkResult {
  std::vector<std::string> files;
  // One plain-words line per operand or directory that could not be read.
  std::vector<std::string> failures;
};

// A named file is taken whatever its name; inside directories only names
// ending in .jpg, .jpeg, .jpe, .tif or .tiff (any case) are taken, sorted
// by path. Symbolic links to directories are not followed.
WalkResult WalkOperands(const std::vector<std::string>& operands);

// True for the extensions taken from directories.
bool HasImageExtension(const std::string& path);

}  // namespace concord_tool

#endif  // CONCORD_HOST_TOOL_FILE_WALK_H_
