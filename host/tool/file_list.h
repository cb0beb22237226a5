// SPDX-License-Identifier: MIT
// The -@ LIST files: one path per line, as other programs and pipelines
// write them ("find . -name '*.jpg' | concord read -@ -").
#ifndef CONCORD_HOST_TOOL_FILE_LIST_H_
#define CONCORD_HOST_TOOL_FILE_LIST_H_

#include <string>
#include <vector>

namespace concord::tool {

// Appends the paths of the list ("-": standard input) to *paths. Blank
// lines and lines starting with "#" are passed over, a carriage return
// before the line feed is dropped; the rest of a line is the path, byte
// for byte. False, with *reason, when the list cannot be read or a line
// holds a NUL byte (no path can hold one; the paths are then not taken).
bool ReadFileList(const std::string& list, std::vector<std::string>* paths, std::string* reason);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FILE_LIST_H_
