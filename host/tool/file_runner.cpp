// SPDX-License-Identifier: MIT
#include "file_runner.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "progress.h"

namespace concord_tool {
namespace {

class OrderedOutput {
 public:
  OrderedOutput(size_t count, const OutcomeSink& sink)
      : pending_(count), sink_(sink), progress_(count, Progress::ShouldShow(count)) {}

  void Deliver(size_t index, FileOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    any_failed_ = any_failed_ || outcome.failed;
    pending_[index] = std::move(outcome);
    ++done_;
    while (next_ < pending_.size() && pending_[next_].has_value()) {
      const FileOutcome& ready = *pending_[next_];
      for (const std::string& line : ready.errors) progress_.PrintLine(line);
      sink_(next_, ready);
      pending_[next_].reset();
      ++next_;
    }
    progress_.Advance(done_);
  }

  bool AnyFailed() {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.Finish();
    return any_failed_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::optional<FileOutcome>> pending_;
  const OutcomeSink& sink_;
  Progress progress_;
  size_t next_ = 0;
  size_t done_ = 0;
  bool any_failed_ = false;
};

void Work(const std::vector<std::string>& files, std::atomic<size_t>* next,
          const ProcessorFactory& make_processor, OrderedOutput* output) {
  std::string why;
  std::unique_ptr<FileProcessor> processor = make_processor(&why);
  for (size_t index = next->fetch_add(1); index < files.size(); index = next->fetch_add(1)) {
    FileOutcome outcome;
    if (processor == nullptr) {
      outcome.failed = true;
      outcome.errors.push_back(files[index] + ": not processed: " + why);
    } else {
      outcome = processor->Process(files[index]);
    }
    output->Deliver(index, std::move(outcome));
  }
}

}  // namespace

bool RunFiles(const std::vector<std::string>& files, unsigned jobs,
              const ProcessorFactory& make_processor, const OutcomeSink& sink) {
  OrderedOutput output(files.size(), sink);
  if (files.empty()) return false;
  std::atomic<size_t> next{0};
  const size_t threads = std::min<size_t>(jobs == 0 ? 1 : jobs, files.size());
  if (threads <= 1) {
    Work(files, &next, make_processor, &output);
  } else {
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
      workers.emplace_back(Work, std::cref(files), &next, std::cref(make_processor), &output);
    }
    for (std::thread& worker : workers) worker.join();
  }
  return output.AnyFailed();
}

}  // namespace concord_tool
