// SPDX-License-Identifier: MIT
#include "host/files/batch_runner.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace concord::files {
namespace {

unsigned Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

BatchOutcome Guarded(const BatchWork& work, size_t index) {
  try {
    return work(index);
  } catch (const std::bad_alloc&) {
    BatchOutcome outcome;
    outcome.status = Status::kMemory;
    outcome.message = "out of memory";
    return outcome;
  } catch (const std::exception& e) {
    BatchOutcome outcome;
    outcome.status = Status::kInternal;
    outcome.message = std::string("internal error: ") + e.what();
    return outcome;
  } catch (...) {
    BatchOutcome outcome;
    outcome.status = Status::kInternal;
    outcome.message = "internal error";
    return outcome;
  }
}

// The files still to begin and the outcomes waiting for their turn, in a
// ring of window slots: file i waits in slot i % window, and is begun only
// once file i - window has been delivered, so no two share a slot.
class OrderedBatch {
 public:
  OrderedBatch(size_t count, size_t window, const BatchWork& work)
      : count_(count), work_(work), slots_(window) {}

  // The loop of each thread.
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      room_.wait(lock, [this] {
        return stopped_ || next_begun_ >= count_ || next_begun_ < next_delivered_ + slots_.size();
      });
      if (stopped_ || next_begun_ >= count_) return;
      const size_t index = next_begun_++;
      lock.unlock();
      BatchOutcome outcome = Guarded(work_, index);
      lock.lock();
      slots_[index % slots_.size()] = std::move(outcome);
      if (index == next_delivered_) ready_.notify_one();
    }
  }

  // The next outcome in order, once it is there; the slot is free again.
  BatchOutcome Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<BatchOutcome>& slot = slots_[next_delivered_ % slots_.size()];
    ready_.wait(lock, [&slot] { return slot.has_value(); });
    BatchOutcome outcome = std::move(*slot);
    slot.reset();
    ++next_delivered_;
    lock.unlock();
    room_.notify_one();
    return outcome;
  }

  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
  }

 private:
  const size_t count_;
  const BatchWork& work_;
  std::mutex mutex_;
  std::condition_variable room_;   // a slot came free, or the batch stopped
  std::condition_variable ready_;  // the outcome next in order is there
  std::vector<std::optional<BatchOutcome>> slots_;
  size_t next_begun_ = 0;
  size_t next_delivered_ = 0;
  bool stopped_ = false;
};

void RunHere(size_t count, const BatchWork& work, const BatchDelivery& deliver) {
  for (size_t index = 0; index < count; ++index) {
    BatchOutcome outcome = Guarded(work, index);
    deliver(index, outcome);
  }
}

}  // namespace

unsigned BatchThreads(unsigned jobs, size_t count) {
  size_t threads = jobs == 0 ? Processors() : jobs;
  threads = std::min<size_t>({threads, count, kMostBatchThreads});
  return static_cast<unsigned>(std::max<size_t>(threads, 1));
}

void RunBatch(size_t count, unsigned threads, const BatchWork& work, const BatchDelivery& deliver) {
  if (count == 0) return;
  if (threads <= 1) return RunHere(count, work, deliver);
  OrderedBatch batch(count, kWaitingPerThread * threads, work);
  std::vector<std::thread> workers;
  workers.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back([&batch] { batch.Work(); });
  } catch (const std::system_error&) {
    // The threads that started do the work; none at all: this one does.
    if (workers.empty()) return RunHere(count, work, deliver);
  }
  std::exception_ptr thrown;
  try {
    for (size_t index = 0; index < count; ++index) {
      BatchOutcome outcome = batch.Next();
      deliver(index, outcome);
    }
  } catch (...) {
    thrown = std::current_exception();
    batch.Stop();
  }
  for (std::thread& worker : workers) worker.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace concord::files
