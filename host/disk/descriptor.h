// SPDX-License-Identifier: MIT
// A file descriptor owned by the scope that opened it: closed when the
// scope ends, however it ends. A descriptor below zero (a failed open) is
// held and never closed.
#ifndef CONCORD_HOST_DISK_DESCRIPTOR_H_
#define CONCORD_HOST_DISK_DESCRIPTOR_H_

#include <unistd.h>

namespace concord::disk {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now and gives what close says: some file systems report a
  // failed write only there.
  int Close() {
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

}  // namespace concord::disk

#endif  // CONCORD_HOST_DISK_DESCRIPTOR_H_
