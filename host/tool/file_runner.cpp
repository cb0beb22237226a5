// SPDX-License-Identifier: MIT
#include "host/tool/file_runner.h"

#include <algorithm>
#include <optional>

#include "host/disk/directory_sync.h"
#include "host/tool/progress.h"
#include "host/tool/save_batch.h"
#include "host/tool/worker_pool.h"

namespace concord::tool {
namespace {

// Takes outcomes in the order they finish and passes them on in the order of the files. RunFiles
// makes one processor, which Work or the worker processes run, and both end in Deliver, which
// parks an outcome until those before it have come. Of three files, outcome 2 waits, 0 goes out at
// once, and 1 then releases itself and 2. An index that is not delivered holds back the ones after
// it. The sink is held by reference and has to outlive the object.
class OrderedOutput {
 public:
  OrderedOutput(size_t count, const OutcomeSink& sink)
      : pending_(count), sink_(sink), progress_(count, Progress::ShouldShow(count)) {}

  void Deliver(size_t index, FileOutcome outcome) {
    any_failed_ = any_failed_ || outcome.failed;
    pending_[index] = std::move(outcome);
    ++done_;
    while (next_ < pending_.size() && pending_[next_].has_value()) {
      const FileOutcome& ready = *pending_[next_];
      for (const std::string& line : ready.notes) progress_.PrintLine(line);
      for (const std::string& line : ready.errors) progress_.PrintLine(line);
      sink_(next_, ready);
      // Frees the text once it is handed on, so that only waiting outcomes take memory.
      pending_[next_].reset();
      ++next_;
    }
    progress_.Advance(done_);
  }

  bool AnyFailed() {
    progress_.Finish();
    return any_failed_;
  }

 private:
  std::vector<std::optional<FileOutcome>> pending_;
  const OutcomeSink& sink_;
  Progress progress_;
  size_t next_ = 0;
  size_t done_ = 0;
  bool any_failed_ = false;
};

void Work(const std::vector<std::string>& files, FileProcessor& processor, OrderedOutput* output) {
  SaveBatch batch(
      [output](size_t index, FileOutcome outcome) { output->Deliver(index, std::move(outcome)); });
  for (size_t index = 0; index < files.size(); ++index) {
    batch.Take(index, files[index], processor.Process(files[index], &batch));
  }
  // Saves may still be staged after the last file; their outcomes reach output through the batch's
  // callback.
  batch.Finish();
}

}  // namespace

bool RunFiles(const std::vector<std::string>& files, unsigned jobs,
              const ProcessorFactory& make_processor, const OutcomeSink& sink) {
  OrderedOutput output(files.size(), sink);
  if (files.empty()) return false;
  // Made here, on the only thread, so that the library is set up before any
  // worker is forked; every worker process inherits its own copy.
  std::string why;
  const std::unique_ptr<FileProcessor> processor = make_processor(&why);
  if (processor == nullptr) {
    // The sink still gets one outcome for each file, as in a normal run.
    for (size_t index = 0; index < files.size(); ++index) {
      FileOutcome outcome;
      outcome.failed = true;
      outcome.errors.push_back(files[index] + ": not processed: " + why);
      output.Deliver(index, std::move(outcome));
    }
    return output.AnyFailed();
  }
  // Zero jobs count as one, and 8 jobs for 3 files make 3 workers.
  const size_t workers = std::min<size_t>(jobs == 0 ? 1 : jobs, files.size());
  const auto deliver = [&output](size_t index, FileOutcome outcome) {
    output.Deliver(index, std::move(outcome));
  };
  // When RunInWorkerProcesses returns false, Work takes all the files in this process, from index
  // 0.
  if (workers <= 1 || !RunInWorkerProcesses(files, workers, *processor, deliver)) {
    Work(files, *processor, &output);
  }
  // Saves flush their directories once, here, rather than once per file.
  disk::SyncPendingDirectories();
  return output.AnyFailed();
}

}  // namespace concord::tool
