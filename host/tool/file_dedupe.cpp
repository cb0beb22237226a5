// SPDX-License-Identifier: MIT
#include "host/tool/file_dedupe.h"

#include <sys/stat.h>

#include <set>
#include <utility>

namespace concord::tool {

// Recognizes a repeat by a failed insert of its device and inode into a set; the short circuit
// keeps a path that stat rejects without touching the set.
std::vector<std::string> DropRepeatedFiles(const std::vector<std::string>& files) {
  std::vector<std::string> kept;
  kept.reserve(files.size());
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const std::string& file : files) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || seen.insert({status.st_dev, status.st_ino}).second)
      kept.push_back(file);
  }
  return kept;
}

}  // namespace concord::tool
