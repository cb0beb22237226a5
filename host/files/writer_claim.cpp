// SPDX-License-Identifier: MIT
#include "host/files/writer_claim.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <utility>

namespace concord::files {
namespace {

using FileId = std::pair<dev_t, ino_t>;

std::mutex& ClaimsMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: claims may outlive statics
  return *mutex;
}

std::set<FileId>& Claims() {
  static std::set<FileId>* claims = new std::set<FileId>;
  return *claims;
}

}  // namespace

// Null has two meanings: with *busy true the file is claimed already, with *busy false stat
// failed. stat follows symbolic links, so two names of one file count as the same file.
std::unique_ptr<WriterClaim> WriterClaim::Take(const std::string& path, bool* busy) {
  *busy = false;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return nullptr;
  std::lock_guard<std::mutex> lock(ClaimsMutex());
  // insert reports in second whether the pair was new, so test and claim are one step under the
  // lock.
  if (!Claims().insert({info.st_dev, info.st_ino}).second) {
    *busy = true;
    return nullptr;
  }
  return std::unique_ptr<WriterClaim>(new WriterClaim(info.st_dev, info.st_ino));
}

WriterClaim::~WriterClaim() {
  std::lock_guard<std::mutex> lock(ClaimsMutex());
  Claims().erase({device_, inode_});
}

void WriterClaim::Renew(const std::string& path) {
  struct stat info {};
  // Without a readable identity the old claim stays.
  if (stat(path.c_str(), &info) != 0) return;
  std::lock_guard<std::mutex> lock(ClaimsMutex());
  // The file was written in place; the entry is still right.
  if (info.st_dev == device_ && info.st_ino == inode_) return;
  Claims().erase({device_, inode_});
  device_ = info.st_dev;
  inode_ = info.st_ino;
  Claims().insert({device_, inode_});
}

}  // namespace concord::files
