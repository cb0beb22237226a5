// SPDX-License-Identifier: MIT
// What check reports about a file beyond its forms and its digest: XMP that
// cannot be read, IPTC resources stored more than once, and temporary files
// an interrupted save left beside it.
#ifndef CONCORD_HOST_TOOL_FILE_FINDINGS_H_
#define CONCORD_HOST_TOOL_FILE_FINDINGS_H_

#include <string>
#include <vector>

#include "host/store/exiv_store.h"

namespace concord::tool {

struct Finding {
  std::string text;  // a sentence, without the file's name
  bool problem;      // counts towards exit status 1 (a save still running does not)
};

std::vector<Finding> FileFindings(const std::string& file, const store::ExivStore& store);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FILE_FINDINGS_H_
