// SPDX-License-Identifier: MIT
// A file reached twice in one run (named twice, through a symbolic link
// and directly, through two hard links, or by a walk and by name) is
// processed once: two workers writing one file would only take turns, and a
// read would print it twice.
#ifndef CONCORD_HOST_TOOL_FILE_DEDUPE_H_
#define CONCORD_HOST_TOOL_FILE_DEDUPE_H_

#include <string>
#include <vector>

namespace concord::tool {

// The files in their order, each file (device and inode, links followed)
// kept at its first mention. A path whose status cannot be read is kept, so
// that processing it reports why.
std::vector<std::string> DropRepeatedFiles(const std::vector<std::string>& files);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FILE_DEDUPE_H_
