// SPDX-License-Identifier: MIT
// Fault injection for out-of-memory paths: while a FailAllocationsAfter is
// alive on a thread, that thread's allocations through operator new succeed
// the given number of times and fail from then on (std::bad_alloc, or null
// from the non-throwing forms). Other threads are never affected.
#ifndef CONCORD_TESTS_SUPPORT_ALLOCATION_FAILURE_H_
#define CONCORD_TESTS_SUPPORT_ALLOCATION_FAILURE_H_

namespace concord_test {

class FailAllocationsAfter {
 public:
  explicit FailAllocationsAfter(long successes);
  ~FailAllocationsAfter();
  FailAllocationsAfter(const FailAllocationsAfter&) = delete;
  FailAllocationsAfter& operator=(const FailAllocationsAfter&) = delete;

  // Whether an allocation was refused since this guard was made.
  bool Refused() const;

 private:
  long saved_;
};

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_ALLOCATION_FAILURE_H_
