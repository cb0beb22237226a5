// SPDX-License-Identifier: MIT
// Fault injection for out-of-memory paths: while a FailAllocationsAfter is
// alive on a thread, that thread's allocations through operator new succeed
// the given number of times and fail from then on (std::bad_alloc, or null
// from the non-throwing forms). Other threads are never affected. In the
// once mode only the first refused allocation fails and the later ones
// succeed again, which finds code that carries on after a failure.
#ifndef CONCORD_TESTS_SUPPORT_ALLOCATION_FAILURE_H_
#define CONCORD_TESTS_SUPPORT_ALLOCATION_FAILURE_H_

namespace concord_test {

enum class FailureMode { kFromThenOn, kOnce };

class FailAllocationsAfter {
 public:
  explicit FailAllocationsAfter(long successes, FailureMode mode = FailureMode::kFromThenOn);
  ~FailAllocationsAfter();
  FailAllocationsAfter(const FailAllocationsAfter&) = delete;
  FailAllocationsAfter& operator=(const FailAllocationsAfter&) = delete;

  // Whether an allocation was refused since this guard was made.
  bool Refused() const;
  // How many allocations were attempted on this thread since this guard
  // was made, refused ones included; paused stretches do not count.
  long Attempts() const;

 private:
  long saved_remaining_;
  bool saved_once_;
  long saved_attempts_;
};

// While alive, the thread's allocations neither fail nor count: code of the
// test host (its store, its variants) runs inside a failing stretch without
// being failed itself. The count and the refused flag carry on afterwards.
class PauseAllocationFailures {
 public:
  PauseAllocationFailures();
  ~PauseAllocationFailures();
  PauseAllocationFailures(const PauseAllocationFailures&) = delete;
  PauseAllocationFailures& operator=(const PauseAllocationFailures&) = delete;

 private:
  long saved_remaining_;
  long saved_attempts_;
};

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_ALLOCATION_FAILURE_H_
