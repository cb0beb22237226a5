// SPDX-License-Identifier: MIT
// Runs the files of a batch on a few threads of this process and hands each
// file's outcome to the thread that started the batch, in the order of the
// files, one at a time. Threads never wait for each other's files, only for
// room: at most kWaitingPerThread outcomes per thread wait for their turn,
// so a slow file holds the others back by that much and memory stays
// bounded whatever the number of files.
#ifndef CONCORD_HOST_FILES_BATCH_RUNNER_H_
#define CONCORD_HOST_FILES_BATCH_RUNNER_H_

#include <cstddef>
#include <functional>
#include <string>

#include "host/files/photo_file.h"

namespace concord::files {

struct BatchOutcome {
  Status status = Status::kOk;
  std::string message;
  std::string json;
  std::string check;
  bool has_json = false;
  bool has_check = false;
  bool problems = false;
  bool changed = false;
};

inline constexpr unsigned kMostBatchThreads = 256;
inline constexpr size_t kWaitingPerThread = 4;

// The threads a batch of count files runs on for jobs: 0 is one per
// processor this process may run on; never more than count or
// kMostBatchThreads, never less than 1.
unsigned BatchThreads(unsigned jobs, size_t count);

// Work on one file; runs on any of the threads. What it throws becomes the
// file's failure (out of memory, or an internal error).
using BatchWork = std::function<BatchOutcome(size_t index)>;
// Called on the calling thread for index 0, 1, ... count - 1 in turn.
using BatchDelivery = std::function<void(size_t index, BatchOutcome& outcome)>;

// work for each index once, on threads threads (the calling thread alone for
// one, or when no thread can be started); deliver for each outcome. When
// deliver throws, the files not yet begun are left and the exception is
// passed on once the threads are done.
void RunBatch(size_t count, unsigned threads, const BatchWork& work, const BatchDelivery& deliver);

}  // namespace concord::files

#endif  // CONCORD_HOST_FILES_BATCH_RUNNER_H_
