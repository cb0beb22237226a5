// SPDX-License-Identifier: MIT
#include "host/store/original_file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/disk/safe_save.h"

namespace concord::store {
namespace {

std::atomic<OriginalFileIo::ReadHook> read_hook{nullptr};

std::optional<disk::FileIdentity> StatusOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return disk::IdentityOf(status);
}

}  // namespace

OriginalFileIo::OriginalFileIo(const std::string& path)
    : Exiv2::FileIo(path), path_(path), opened_(StatusOf(path)) {}

// Closed here, while the map is still this class's to take down.
OriginalFileIo::~OriginalFileIo() { close(); }

void OriginalFileIo::SetReadHookForTesting(ReadHook hook) { read_hook.store(hook); }

void OriginalFileIo::AfterRead() {
  if (const ReadHook hook = read_hook.load(std::memory_order_relaxed)) hook(path_);
}

Exiv2::byte* OriginalFileIo::mmap(bool /*writeable*/) {
  munmap();
  // Exactly the size exiv2 was told, whatever the file's size is now: what
  // lies past its end faults, and the guard turns that into zeros.
  const size_t length = size();
  if (length != 0) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      read_failed_ = true;
      throw Exiv2::Error(Exiv2::kerCallFailed, path_, std::strerror(errno), "open");
    }
    void* area = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    const int error = errno;
    ::close(fd);
    if (area == MAP_FAILED) {
      read_failed_ = true;
      throw Exiv2::Error(Exiv2::kerCallFailed, path_, std::strerror(error), "mmap");
    }
    guard_.emplace(area, length);
    if (guard_->Active()) {
      map_ = static_cast<Exiv2::byte*>(area);
      map_length_ = length;
      AfterRead();
      return map_;
    }
    guard_.reset();
    ::munmap(area, length);
  }
  disk::FileIdentity identity;
  std::string reason;
  std::vector<uint8_t> bytes;
  if (!disk::ReadWholeFile(path_, &bytes, &identity, &reason)) {
    read_failed_ = true;
    throw Exiv2::Error(Exiv2::kerCallFailed, path_, reason, "read");
  }
  if (bytes.size() != length) read_failed_ = true;
  whole_.assign(bytes.begin(),
                bytes.begin() + static_cast<ptrdiff_t>(std::min(bytes.size(), length)));
  whole_.resize(std::max<size_t>(length, 1));  // a pointer to hand out, for an empty file too
  AfterRead();
  return whole_.data();
}

int OriginalFileIo::munmap() {
  if (guard_) {
    faulted_ = faulted_ || guard_->Faulted();
    guard_.reset();  // before the range can be mapped again for anything else
  }
  if (map_ != nullptr) ::munmap(map_, map_length_);
  map_ = nullptr;
  map_length_ = 0;
  whole_.clear();
  whole_.shrink_to_fit();
  return Exiv2::FileIo::munmap();
}

size_t OriginalFileIo::size() const {
  // One size for the whole read: exiv2 checks offsets against it and reads
  // the map up to it, which must not run past the map when the file grows.
  if (!size_) size_ = Exiv2::FileIo::size();
  return *size_;
}

long OriginalFileIo::read(Exiv2::byte* buffer, long count) {
  const long got = Exiv2::FileIo::read(buffer, count);
  AfterRead();
  return got;
}

Exiv2::DataBuf OriginalFileIo::read(long count) {
  Exiv2::DataBuf got = Exiv2::FileIo::read(count);
  AfterRead();
  return got;
}

bool OriginalFileIo::Changed() const {
  return faulted_ || (guard_ && guard_->Faulted()) || read_failed_ || ChangedSince(path_, opened_);
}

bool OriginalFileIo::ChangedSince(const std::string& path,
                                  const std::optional<disk::FileIdentity>& opened) {
  return StatusOf(path) != opened;
}

}  // namespace concord::store
