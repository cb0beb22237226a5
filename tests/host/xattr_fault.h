// SPDX-License-Identifier: MIT
// Makes fsetxattr refuse one attribute name, so a test sees a save meet a
// file system that cannot hold an attribute (the same file system as the
// original, so it cannot be arranged for real). The test program's own
// fsetxattr takes the place of the C library's for every caller in it.
#ifndef CONCORD_TESTS_HOST_XATTR_FAULT_H_
#define CONCORD_TESTS_HOST_XATTR_FAULT_H_

namespace xattr_fault {

// Until the scope ends, fsetxattr of name fails with error.
class Refusal {
 public:
  Refusal(const char* name, int error);
  ~Refusal();
  Refusal(const Refusal&) = delete;
  Refusal& operator=(const Refusal&) = delete;
};

}  // namespace xattr_fault

#endif  // CONCORD_TESTS_HOST_XATTR_FAULT_H_
