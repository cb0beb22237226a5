// SPDX-License-Identifier: MIT
#include "host/tool/batch_summary.h"

#include <vector>

namespace concord::tool {
namespace {

// Builds the closing line of a batch from two sources: the status counts of the files that were
// run and the result of the directory walk. Failures of both are merged into one number, while
// skipped entries and unreadable directories are appended as clauses of their own and stay out of
// the file total. Clauses with a zero count are left out.
std::string Count(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

}  // namespace

std::string BatchSummary(CommandKind kind, const StatusCounts& counts, const WalkResult& walk) {
  const size_t failed = counts[FileStatus::kFailed] + walk.failed_files;
  size_t total = failed;
  for (const size_t each : counts.of) total += each;
  // The loop added the failed status a second time, so it is taken off once. With 9 changed, 1
  // failed and 2 failures of the walk, failed is 3 and total is 3 + 10 - 1 = 12.
  total -= counts[FileStatus::kFailed];

  // Each status in the words of the command; a zero count is left out.
  struct Part {
    FileStatus status;
    const char* words;
  };
  std::vector<Part> parts;
  switch (kind) {
    case CommandKind::kRead:
      parts = {{FileStatus::kRead, "read"}};
      break;
    case CommandKind::kCheck:
      parts = {{FileStatus::kRead, "in step"}, {FileStatus::kProblems, "with problems"}};
      break;
    // Commands other than read and check share these words; "would change" has its own status,
    // apart from "changed".
    default:
      parts = {{FileStatus::kChanged, "changed"},
               {FileStatus::kWouldChange, "would change"},
               {FileStatus::kUnchanged, "unchanged"}};
  }
  std::vector<std::string> said;
  for (const Part& part : parts) {
    if (counts[part.status] != 0)
      said.push_back(std::to_string(counts[part.status]) + " " + part.words);
  }
  if (failed != 0) said.push_back(std::to_string(failed) + " failed");

  std::string line = Count(total, "file", "files");
  if (!said.empty()) line += ": " + Joined(said);

  std::vector<std::string> skipped;
  size_t skipped_total = 0;
  for (size_t i = 0; i < kSkipReasonCount; ++i) {
    if (walk.skipped[i] == 0) continue;
    skipped.push_back(SkipReasonText(static_cast<SkipReason>(i), walk.skipped[i]));
    skipped_total += walk.skipped[i];
  }
  if (skipped_total != 0)
    line += "; skipped " + std::to_string(skipped_total) + ": " + Joined(skipped);
  if (walk.failed_directories != 0) {
    line +=
        "; " + Count(walk.failed_directories, "directory", "directories") + " could not be read";
  }
  return line;
}

}  // namespace concord::tool
