// SPDX-License-Identifier: MIT
#include "host/tool/save_batch.h"

#include <sys/resource.h>

#include <algorithm>
#include <utility>

#include "host/tool/text.h"

namespace concord::tool {
namespace {

// Enough flushes in flight for a disk to take them together; more only
// add threads.
constexpr size_t kMostFlushThreads = 16;
// A new file this large is flushed as soon as it is written; smaller ones
// wait for the batch's end, where their flushes go to the disk together.
constexpr uint64_t kEarlyFlushBytes = uint64_t{1} << 20;

// A staged file holds two descriptors (the original, locked, and its new
// file); the rest of the process keeps a margin.
size_t MostFilesFor(size_t wanted) {
  constexpr rlim_t kMargin = 64;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  const rlim_t spare = limit.rlim_cur > kMargin ? (limit.rlim_cur - kMargin) / 2 : 0;
  return std::clamp<size_t>(static_cast<size_t>(spare), 1, wanted);
}

}  // namespace

SaveBatch::SaveBatch(Delivery deliver)
    : deliver_(std::move(deliver)),
      most_files_(MostFilesFor(kMostFiles)),
      flushes_(kMostFlushThreads),
      before_wait_([this] { Finish(); }) {}

SaveBatch::~SaveBatch() { Finish(); }

void SaveBatch::Take(size_t index, const std::string& file, FileOutcome outcome) {
  if (!outcome.staged) {
    deliver_(index, std::move(outcome));
    return;
  }
  const uint64_t bytes = outcome.staged->Bytes();
  bytes_ += bytes;
  Held& held = held_.emplace_back(Held{index, &file, std::move(outcome), {}});
  if (bytes >= kEarlyFlushBytes) {
    held.flushing = true;
    flushes_.Submit(held.outcome.staged.get(), &held.why);
  }
  if (held_.size() >= most_files_ || bytes_ >= kMostBytes) Finish();
}

void SaveBatch::Finish() {
  if (held_.empty()) return;
  for (Held& each : held_) {
    if (!each.flushing) flushes_.Submit(each.outcome.staged.get(), &each.why);
    each.flushing = true;
  }
  flushes_.Wait();
  std::deque<Held> held;
  held.swap(held_);
  bytes_ = 0;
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
      outcome.errors.push_back(ShownName(*each.file) + ": cannot save: " + OneLine(each.why) +
                               "; the file was not changed");
    }
    deliver_(each.index, std::move(outcome));
  }
}

}  // namespace concord::tool
