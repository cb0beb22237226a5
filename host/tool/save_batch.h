// SPDX-License-Identifier: MIT
// The saves of a run, flushed together: each file's new content is written
// and checked beside the original (which stays open and locked), and once
// a batch has gathered (at most kMostFiles files, fewer when the process
// may not hold two descriptors for each, or kMostBytes bytes, or
// the run's files are done) every new file is flushed to the disk, one
// fsync per file issued in parallel (a large file's as soon as it is
// written, while the next ones are prepared), then each is put in place of
// its original by rename, in order, and only then is its outcome delivered. A
// crash at any moment leaves each file whole, old or new: a new file takes
// the original's place only after it is on the disk, and until it has a
// name it leaves nothing behind (a name is given just before the rename;
// a kill in between leaves a temporary file the next run removes). The
// directories are flushed once, when the run's saves are done
// (directory_sync). Before the thread waits for another process's lock the
// batch is finished, so two runs never wait for each other's files.
#ifndef CONCORD_HOST_TOOL_SAVE_BATCH_H_
#define CONCORD_HOST_TOOL_SAVE_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "host/disk/file_lock.h"
#include "host/tool/file_runner.h"
#include "host/tool/flush_pool.h"

namespace concord::tool {

class SaveBatch {
 public:
  static constexpr size_t kMostFiles = 64;
  static constexpr uint64_t kMostBytes = uint64_t{512} << 20;

  using Delivery = std::function<void(size_t index, FileOutcome outcome)>;
  explicit SaveBatch(Delivery deliver);
  // Finishes what is staged.
  ~SaveBatch();
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;

  // An outcome without a staged save is delivered at once; one with a
  // staged save (of file) is held until the batch is finished.
  void Take(size_t index, const std::string& file, FileOutcome outcome);
  // Flushes, puts in place and delivers everything staged.
  void Finish();

 private:
  struct Held {
    size_t index;
    const std::string* file;
    FileOutcome outcome;
    std::string why;  // empty while all goes well
    bool flushing = false;
  };

  Delivery deliver_;
  size_t most_files_;
  FlushPool flushes_;
  std::deque<Held> held_;  // a flush thread holds on to an element
  uint64_t bytes_ = 0;
  disk::BeforeLockWait before_wait_;
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_SAVE_BATCH_H_
