// SPDX-License-Identifier: MIT
#include "host/disk/range_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

namespace concord::disk {
namespace {

// Once the kernel has said it cannot copy between these files, every later
// copy goes straight to the buffered path.
std::atomic<bool> kernel_copy_unsupported{false};

constexpr size_t kBufferSize = 256 * 1024;
// Ranges this long or longer are searched for holes, which are kept.
constexpr uint64_t kHoleSearchBytes = 1024 * 1024;

bool BufferedCopy(int from, uint64_t from_offset, int to, uint64_t to_offset, uint64_t length,
                  int* error) {
  const auto buffer = std::make_unique<uint8_t[]>(kBufferSize);
  while (length > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, kBufferSize));
    const ssize_t got = ::pread(from, buffer.get(), want, static_cast<off_t>(from_offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    if (got == 0) {
      *error = EIO;
      return false;
    }
    if (!WriteAllAt(to, buffer.get(), static_cast<uint64_t>(got), to_offset, error)) return false;
    from_offset += static_cast<uint64_t>(got);
    to_offset += static_cast<uint64_t>(got);
    length -= static_cast<uint64_t>(got);
  }
  return true;
}

bool CopyData(int from, uint64_t from_offset, int to, uint64_t to_offset, uint64_t length,
              int* error) {
  while (length > 0 && !kernel_copy_unsupported.load(std::memory_order_relaxed)) {
    auto in = static_cast<off_t>(from_offset);
    auto out = static_cast<off_t>(to_offset);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, uint64_t{1} << 30));
    const ssize_t copied = ::copy_file_range(from, &in, to, &out, want, 0);
    if (copied < 0) {
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EBADF) {
        kernel_copy_unsupported.store(true, std::memory_order_relaxed);
        break;
      }
      *error = errno;
      return false;
    }
    if (copied == 0) {
      *error = EIO;
      return false;
    }
    from_offset += static_cast<uint64_t>(copied);
    to_offset += static_cast<uint64_t>(copied);
    length -= static_cast<uint64_t>(copied);
  }
  return length == 0 || BufferedCopy(from, from_offset, to, to_offset, length, error);
}

}  // namespace

bool WriteAllAt(int fd, const uint8_t* bytes, uint64_t size, uint64_t offset, int* error) {
  while (size > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 30));
    const ssize_t wrote = ::pwrite(fd, bytes, want, static_cast<off_t>(offset));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    if (wrote == 0) {
      *error = EIO;
      return false;
    }
    bytes += wrote;
    offset += static_cast<uint64_t>(wrote);
    size -= static_cast<uint64_t>(wrote);
  }
  return true;
}

bool CopyRange(int from, uint64_t from_offset, int to, uint64_t to_offset, uint64_t length,
               int* error) {
  const uint64_t end = from_offset + length;
  uint64_t at = from_offset;
  // A short range is copied as it is: looking for its holes costs more
  // system calls than the copy.
  if (length < kHoleSearchBytes) {
    if (length > 0 && !CopyData(from, from_offset, to, to_offset, length, error)) return false;
    at = end;
  }
  while (at < end) {
    // The next run of data; a file system that cannot tell holes answers as
    // if the whole file were data.
    off_t data = ::lseek(from, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end of the file
      if (errno != EINVAL && errno != EOPNOTSUPP) {
        *error = errno;
        return false;
      }
      data = static_cast<off_t>(at);
    }
    if (static_cast<uint64_t>(data) >= end) break;
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0 || static_cast<uint64_t>(hole) > end) hole = static_cast<off_t>(end);
    const auto run_from = static_cast<uint64_t>(data);
    const auto run_length = static_cast<uint64_t>(hole) - run_from;
    if (!CopyData(from, run_from, to, to_offset + (run_from - from_offset), run_length, error))
      return false;
    at = static_cast<uint64_t>(hole);
  }
  // A range that runs past the end of the source is not there to copy.
  struct stat status {};
  if (::fstat(from, &status) == 0 && static_cast<uint64_t>(status.st_size) < end) {
    *error = EIO;
    return false;
  }
  return true;
}

}  // namespace concord::disk
