// SPDX-License-Identifier: MIT
#include "xattr_fault.h"

#include <dlfcn.h>
#include <sys/xattr.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Null means nothing is refused. Only the pointer is kept, so the name's text must outlive the
// Refusal.
std::atomic<const char*> refused_name{nullptr};
std::atomic<int> refused_error{0};

}  // namespace

namespace xattr_fault {

Refusal::Refusal(const char* name, int error) {
  // Stored before the name, so a thread that sees the name also finds its error.
  refused_error = error;
  refused_name = name;
}

Refusal::~Refusal() { refused_name = nullptr; }

}  // namespace xattr_fault

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size,
                         int flags) noexcept {
  const char* refused = refused_name.load();
  if (refused != nullptr && std::strcmp(name, refused) == 0) {
    errno = refused_error.load();
    return -1;
  }
  using Real = int (*)(int, const char*, const void*, size_t, int);
  // RTLD_NEXT skips this definition and finds the C library's; a default lookup could return this
  // function and recurse.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsetxattr"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd, name, value, size, flags);
}
