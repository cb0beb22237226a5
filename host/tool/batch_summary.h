// SPDX-License-Identifier: MIT
// The one line that ends a batch on standard error: how many files were
// read, changed, unchanged or failed, how many entries of the walk were
// skipped and why, and the directories that could not be read.
#ifndef CONCORD_HOST_TOOL_BATCH_SUMMARY_H_
#define CONCORD_HOST_TOOL_BATCH_SUMMARY_H_

#include <array>
#include <string>

#include "host/tool/file_runner.h"
#include "host/tool/file_walk.h"
#include "host/tool/option_table.h"

namespace concord::tool {

struct StatusCounts {
  std::array<size_t, kFileStatusCount> of{};
  void Add(FileStatus status) { ++of[static_cast<size_t>(status)]; }
  size_t operator[](FileStatus status) const { return of[static_cast<size_t>(status)]; }
};

// "12 files: 9 changed, 2 unchanged, 1 failed; skipped 3: 2 not
// JPEG or TIFF by extension, 1 not a regular file". The walk's own
// failures count as failed files.
std::string BatchSummary(CommandKind kind, const StatusCounts& counts, const WalkResult& walk);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_BATCH_SUMMARY_H_
