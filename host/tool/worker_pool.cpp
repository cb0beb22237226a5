// SPDX-License-Identifier: MIT
// A worker writes a claim record when it takes a file and a result record
// when it is done, so the parent knows which file a worker that dies leaves
// unfinished.
#include "host/tool/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "host/disk/directory_sync.h"
#include "host/tool/save_batch.h"

namespace concord::tool {
namespace {

constexpr char kClaim = 'C';
constexpr char kResult = 'R';
constexpr uint8_t kFailedFlag = 1;
constexpr uint8_t kHasOutputFlag = 2;

using Counter = std::atomic<uint64_t>;
static_assert(Counter::is_always_lock_free, "the shared counter must work across processes");

// The counter lives in memory shared with the workers, so a fast worker
// simply takes more files.
class SharedCounter {
 public:
  SharedCounter() {
    void* memory =
        mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) counter_ = new (memory) Counter(0);
  }
  ~SharedCounter() {
    if (counter_ != nullptr) munmap(counter_, sizeof(Counter));
  }
  SharedCounter(const SharedCounter&) = delete;
  SharedCounter& operator=(const SharedCounter&) = delete;

  bool ok() const { return counter_ != nullptr; }
  uint64_t Take() { return counter_->fetch_add(1); }

 private:
  Counter* counter_ = nullptr;
};

void AppendNumber(std::string* record, uint64_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  record->append(bytes, sizeof value);
}

void AppendText(std::string* record, const std::string& text) {
  AppendNumber(record, text.size());
  record->append(text);
}

void AppendLines(std::string* record, const std::vector<std::string>& lines) {
  AppendNumber(record, lines.size());
  for (const std::string& line : lines) AppendText(record, line);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

[[noreturn]] void WorkerMain(const std::vector<std::string>& files, SharedCounter* counter,
                             FileProcessor& processor, int fd) {
  const auto report = [fd](size_t index, const FileOutcome& outcome) {
    std::string record(1, kResult);
    AppendNumber(&record, index);
    record.push_back(static_cast<char>((outcome.failed ? kFailedFlag : 0) |
                                       (outcome.has_output ? kHasOutputFlag : 0)));
    record.push_back(static_cast<char>(outcome.status));
    AppendText(&record, outcome.output);
    AppendLines(&record, outcome.notes);
    AppendLines(&record, outcome.errors);
    if (!WriteAll(fd, record)) _exit(1);
  };
  {
    // A file's result is sent once its save is finished.
    SaveBatch batch([&report](size_t index, FileOutcome outcome) { report(index, outcome); });
    for (uint64_t index = counter->Take(); index < files.size(); index = counter->Take()) {
      std::string record(1, kClaim);
      AppendNumber(&record, index);
      if (!WriteAll(fd, record)) _exit(1);
      batch.Take(index, files[index], processor.Process(files[index], &batch));
    }
    batch.Finish();
  }
  // The renames of this worker's saves reach the disk before it is done;
  // the parent waits for every worker before it exits.
  disk::SyncPendingDirectories();
  // No destructors nor exit handlers: they belong to the parent.
  _exit(0);
}

// Reads one record from the front of bytes; bounds every length by what
// has arrived.
class RecordReader {
 public:
  RecordReader(const std::string& bytes, size_t at) : bytes_(bytes), at_(at) {}

  bool Number(uint64_t* value) {
    if (bytes_.size() - at_ < sizeof *value) return false;
    std::memcpy(value, bytes_.data() + at_, sizeof *value);
    at_ += sizeof *value;
    return true;
  }
  bool Byte(uint8_t* value) {
    if (at_ >= bytes_.size()) return false;
    *value = static_cast<uint8_t>(bytes_[at_++]);
    return true;
  }
  bool Text(std::string* text) {
    uint64_t size = 0;
    if (!Number(&size) || bytes_.size() - at_ < size) return false;
    text->assign(bytes_, at_, size);
    at_ += size;
    return true;
  }
  bool Lines(std::vector<std::string>* lines) {
    uint64_t count = 0;
    if (!Number(&count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      if (!Text(&lines->emplace_back())) return false;
    }
    return true;
  }
  size_t at() const { return at_; }

 private:
  const std::string& bytes_;
  size_t at_;
};

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::string received;
  std::vector<uint64_t> taken;  // claimed and not yet reported (a batch holds several)
  bool garbled = false;
};

class Pool {
 public:
  Pool(const std::vector<std::string>& files, const OutcomeDelivery& deliver)
      : files_(files), deliver_(deliver), delivered_(files.size(), false) {}

  // Takes every complete record off the front of the worker's bytes.
  void Parse(Worker* worker) {
    size_t at = 0;
    while (at < worker->received.size()) {
      RecordReader reader(worker->received, at + 1);
      const char kind = worker->received[at];
      uint64_t index = 0;
      if (!reader.Number(&index)) break;
      if ((kind != kClaim && kind != kResult) || index >= files_.size() || delivered_[index]) {
        worker->garbled = true;
        break;
      }
      if (kind == kClaim) {
        worker->taken.push_back(index);
        at = reader.at();
        continue;
      }
      FileOutcome outcome;
      uint8_t flags = 0;
      uint8_t status = 0;
      if (!reader.Byte(&flags) || !reader.Byte(&status) || !reader.Text(&outcome.output) ||
          !reader.Lines(&outcome.notes) || !reader.Lines(&outcome.errors)) {
        break;
      }
      if (status >= kFileStatusCount) {
        worker->garbled = true;
        break;
      }
      outcome.status = static_cast<FileStatus>(status);
      outcome.failed = (flags & kFailedFlag) != 0;
      outcome.has_output = (flags & kHasOutputFlag) != 0;
      std::erase(worker->taken, index);
      Deliver(index, std::move(outcome));
      at = reader.at();
    }
    worker->received.erase(0, at);
  }

  // The worker's pipe is closed: collect it and fail the file it held.
  void Finish(Worker* worker) {
    close(worker->fd);
    worker->fd = -1;
    if (worker->garbled) kill(worker->pid, SIGKILL);
    int status = 0;
    while (waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (worker->taken.empty()) return;
    std::string why;
    if (worker->garbled) {
      why = "its worker process sent a garbled result";
    } else if (WIFSIGNALED(status)) {
      why = "its worker process was ended by signal " + std::to_string(WTERMSIG(status));
      if (const char* name = strsignal(WTERMSIG(status))) why += std::string(" (") + name + ")";
    } else {
      why = "its worker process ended with status " + std::to_string(WEXITSTATUS(status)) +
            " before finishing it";
    }
    for (const uint64_t index : worker->taken) Fail(index, why);
  }

  // Files no worker was left to take.
  void FailTheRest() {
    for (size_t index = 0; index < files_.size(); ++index) {
      if (!delivered_[index]) Fail(index, "no worker process was left to take it");
    }
  }

 private:
  void Deliver(size_t index, FileOutcome outcome) {
    delivered_[index] = true;
    deliver_(index, std::move(outcome));
  }
  void Fail(size_t index, const std::string& why) {
    FileOutcome outcome;
    outcome.failed = true;
    outcome.errors.push_back(files_[index] + ": not processed: " + why);
    Deliver(index, std::move(outcome));
  }

  const std::vector<std::string>& files_;
  const OutcomeDelivery& deliver_;
  std::vector<bool> delivered_;
};

}  // namespace

bool RunInWorkerProcesses(const std::vector<std::string>& files, size_t workers,
                          FileProcessor& processor, const OutcomeDelivery& deliver) {
  SharedCounter counter;
  if (!counter.ok()) return false;
  // Whatever the parent has buffered must not be written again by a child.
  std::fflush(stdout);
  std::fflush(stderr);

  std::vector<Worker> pool;
  pool.reserve(workers);
  for (size_t i = 0; i < workers; ++i) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) break;
    const pid_t pid = fork();
    if (pid < 0) {
      close(ends[0]);
      close(ends[1]);
      break;
    }
    if (pid == 0) {
      // The earlier workers' read ends are the parent's, not ours.
      for (const Worker& other : pool) close(other.fd);
      close(ends[0]);
      WorkerMain(files, &counter, processor, ends[1]);
    }
    close(ends[1]);
    Worker& worker = pool.emplace_back();
    worker.pid = pid;
    worker.fd = ends[0];
  }
  if (pool.empty()) return false;

  Pool results(files, deliver);
  std::vector<pollfd> watched;
  std::vector<Worker*> owners;
  char chunk[1 << 16];
  for (;;) {
    watched.clear();
    owners.clear();
    for (Worker& worker : pool) {
      if (worker.fd < 0) continue;
      watched.push_back(pollfd{worker.fd, POLLIN, 0});
      owners.push_back(&worker);
    }
    if (watched.empty()) break;
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // Not expected; read the pipes one after another instead.
      for (pollfd& entry : watched) entry.revents = POLLIN;
    }
    for (size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      Worker* worker = owners[i];
      const ssize_t got = read(worker->fd, chunk, sizeof chunk);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got > 0) {
        worker->received.append(chunk, static_cast<size_t>(got));
        results.Parse(worker);
        if (!worker->garbled) continue;
      }
      results.Finish(worker);
    }
  }
  results.FailTheRest();
  return true;
}

}  // namespace concord::tool
