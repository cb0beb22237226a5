// SPDX-License-Identifier: MIT
// Threads that put staged saves on the disk while the run goes on: a save
// handed over is flushed as soon as a thread is free (a thread is started
// when none is, up to a limit), so that the disk writes one file while the
// next is prepared, and the flushes a batch waits for at its end are few.
// Without threads (none could be started) a flush runs at once on the
// caller's thread.
#ifndef CONCORD_HOST_TOOL_FLUSH_POOL_H_
#define CONCORD_HOST_TOOL_FLUSH_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/tool/staged_save.h"

namespace concord::tool {

class FlushPool {
 public:
  explicit FlushPool(size_t most_threads) : most_threads_(most_threads) {}
  // Waits for what was handed over, then ends the threads.
  ~FlushPool();
  FlushPool(const FlushPool&) = delete;
  FlushPool& operator=(const FlushPool&) = delete;

  // Flushes save; a failure's reason goes to *reason (left empty on success).
  // Both must stay alive until Wait returns.
  void Submit(StagedSave* save, std::string* reason);
  // Returns once every flush handed over is done.
  void Wait();

 private:
  struct Job {
    StagedSave* save;
    std::string* reason;
  };
  void Run();
  static void Flush(const Job& job);

  const size_t most_threads_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job> queue_;
  size_t idle_ = 0;
  size_t unfinished_ = 0;  // handed over and not yet flushed
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FLUSH_POOL_H_
