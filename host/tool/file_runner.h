// SPDX-License-Identifier: MIT
// Runs one processor over the files, in this process for one job and in
// worker processes for more, and hands every outcome, in the order of the
// files, to one sink, so the output is the same with any number of jobs.
#ifndef CONCORD_HOST_TOOL_FILE_RUNNER_H_
#define CONCORD_HOST_TOOL_FILE_RUNNER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/tool/staged_save.h"

namespace concord::tool {

// What became of a file, for the summary line of a batch.
enum class FileStatus : uint8_t {
  kRead,         // read, or checked and found in step
  kProblems,     // checked: forms disagree or the digest differs
  kChanged,      // saved
  kWouldChange,  // --dry-run: would have been saved
  kUnchanged,    // nothing but the modification date would change: not saved
  kFailed,
};
inline constexpr size_t kFileStatusCount = 6;

struct FileOutcome {
  std::string output;               // for standard output (text or one JSON object)
  std::vector<std::string> notes;   // -v lines for standard error
  std::vector<std::string> errors;  // lines for standard error
  bool failed = false;              // the file counts towards exit status 1
  bool has_output = false;
  FileStatus status = FileStatus::kFailed;
  // Set while the file's save is staged: the runner's batch finishes it,
  // and turns the outcome into a failure when that fails.
  std::unique_ptr<StagedSave> staged;
};

class SaveBatch;

// Works on one file at a time; each worker process has its own copy. batch
// is the batch of saves the process gathers, which a change may hand its
// save to, staged (FileOutcome::staged); null when there is none.
class FileProcessor {
 public:
  virtual ~FileProcessor() = default;
  virtual FileOutcome Process(const std::string& file, SaveBatch* batch) = 0;
};

// Makes the processor, or returns null and sets *reason.
using ProcessorFactory = std::function<std::unique_ptr<FileProcessor>(std::string* reason)>;

// Called in this process once per file, in the files' order; notes and
// error lines go through the progress counter's PrintLine first.
using OutcomeSink = std::function<void(size_t index, const FileOutcome& outcome)>;

// Returns true when any file failed. jobs is clamped to the number of files.
bool RunFiles(const std::vector<std::string>& files, unsigned jobs,
              const ProcessorFactory& make_processor, const OutcomeSink& sink);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FILE_RUNNER_H_
