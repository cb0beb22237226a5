// SPDX-License-Identifier: MIT
#include "host/disk/file_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/disk/save_journal.h"

namespace concord::disk {
namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Attributes the system may refuse to an ordinary process without any
// access being widened by leaving them behind.
bool MayBeLeftBehind(const std::string& name, int error) {
  const bool privileged = StartsWith(name, "security.") || StartsWith(name, "trusted.");
  return privileged && (error == EPERM || error == EACCES || error == ENOTSUP);
}

std::string Describe(const std::string& name) {
  if (name == "system.posix_acl_access") return "the file's access control list";
  return "the extended attribute " + name;
}

// The names, or false with errno set.
bool ListNames(int fd, std::vector<std::string>* names) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return false;
    std::vector<char> list(static_cast<size_t>(size));
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (got < 0) return false;
    names->clear();
    for (ssize_t at = 0; at < got;) {
      const std::string name(list.data() + at);
      at += static_cast<ssize_t>(name.size()) + 1;
      if (!name.empty()) names->push_back(name);
    }
    return true;
  }
  errno = ERANGE;
  return false;
}

// The value, or false with errno set (ENODATA when it went meanwhile).
bool ReadValue(int fd, const std::string& name, std::vector<char>* value) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value->resize(static_cast<size_t>(got));
    return true;
  }
  errno = ERANGE;
  return false;
}

}  // namespace

bool CopyExtendedAttributes(int from, int to, std::string* reason) {
  std::vector<std::string> names;
  if (!ListNames(from, &names)) {
    // A file system without extended attributes has none to carry over.
    if (errno == ENOTSUP) return true;
    *reason = std::string("cannot list the file's extended attributes: ") + std::strerror(errno);
    return false;
  }
  std::vector<char> value;
  for (const std::string& name : names) {
    // The mark of a save in progress belongs to the old file alone.
    if (name == kJournalAttribute) continue;
    if (!ReadValue(from, name, &value)) {
      if (errno == ENODATA) continue;
      if (MayBeLeftBehind(name, errno)) continue;
      *reason = "cannot read " + Describe(name) + ": " + std::strerror(errno);
      return false;
    }
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      const int error = errno;
      if (MayBeLeftBehind(name, error)) continue;
      *reason = "cannot carry " + Describe(name) + " over to the new file: " + std::strerror(error);
      return false;
    }
  }
  return true;
}

}  // namespace concord::disk
