// SPDX-License-Identifier: MIT
#include "save_batch.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace concord_tool {
namespace {

// Enough flushes in flight for a disk to take them together; more only
// add threads.
constexpr size_t kMostFlushThreads = 16;

thread_local SaveBatch* active = nullptr;

}  // namespace

SaveBatch::SaveBatch(Delivery deliver)
    : deliver_(std::move(deliver)), outer_(active), before_wait_([this] { Finish(); }) {
  active = this;
}

SaveBatch::~SaveBatch() {
  Finish();
  active = outer_;
}

bool SaveBatch::Active() { return active != nullptr; }

void SaveBatch::Take(size_t index, const std::string& file, FileOutcome outcome) {
  if (!outcome.staged) {
    deliver_(index, std::move(outcome));
    return;
  }
  bytes_ += outcome.staged->Bytes();
  held_.push_back(Held{index, &file, std::move(outcome), {}});
  if (held_.size() >= kMostFiles || bytes_ >= kMostBytes) Finish();
}

void SaveBatch::Flush(std::vector<Held>* held) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < held->size(); i = next++) {
      Held& each = (*held)[i];
      if (!each.outcome.staged->Flush(&each.why) && each.why.empty())
        each.why = "cannot flush the new file to the disk";
    }
  };
  std::vector<std::thread> threads;
  const size_t wanted = std::min(held->size(), kMostFlushThreads) - 1;
  for (size_t i = 0; i < wanted; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: this one does the rest
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
}

void SaveBatch::Finish() {
  if (held_.empty()) return;
  std::vector<Held> held;
  held.swap(held_);
  bytes_ = 0;
  Flush(&held);
  for (Held& each : held) {
    FileOutcome& outcome = each.outcome;
    if (each.why.empty() && !outcome.staged->Finish(&each.why) && each.why.empty())
      each.why = "cannot put the new file in place";
    outcome.staged.reset();  // the original's lock ends here
    if (!each.why.empty()) {
      outcome.status = FileStatus::kFailed;
      outcome.failed = true;
      outcome.has_output = false;
      outcome.output.clear();
      outcome.errors.push_back(*each.file + ": cannot save: " + each.why +
                               "; the file was not changed");
    }
    deliver_(each.index, std::move(outcome));
  }
}

}  // namespace concord_tool
