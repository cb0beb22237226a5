// SPDX-License-Identifier: MIT
#include "host/tool/flush_pool.h"

#include <system_error>

namespace concord::tool {

// Flushes staged saves on threads started on demand, with one mutex guarding the queue and the
// counters. Submit queues a job and counts it, Run takes jobs off and counts them down, and Wait
// sleeps until the count is zero.
FlushPool::~FlushPool() {
  Wait();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void FlushPool::Flush(const Job& job) {
  if (!job.save->Flush(job.reason) && job.reason->empty())
    *job.reason = "cannot flush the new file to the disk";
}

void FlushPool::Submit(StagedSave* save, std::string* reason) {
  const Job job{save, reason};
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (idle_ == 0 && threads_.size() < most_threads_) {
      try {
        threads_.emplace_back([this] { Run(); });
      } catch (const std::system_error&) {
        // No thread to be had: the flushes go on with those there are.
      }
    }
    if (!threads_.empty()) {
      queue_.push_back(job);
      ++unfinished_;
      lock.unlock();
      work_.notify_one();
      return;
    }
  }
  Flush(job);
}

void FlushPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return unfinished_ == 0; });
}

void FlushPool::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    const Job job = queue_.front();
    queue_.pop_front();
    // The mutex is released during the flush, so other threads can submit, take or finish jobs
    // meanwhile.
    lock.unlock();
    Flush(job);
    lock.lock();
    // Counted down after the flush, not when the job is popped: otherwise Wait could return while
    // the job's pointers are still in use.
    if (--unfinished_ == 0) done_.notify_all();
  }
}

}  // namespace concord::tool
