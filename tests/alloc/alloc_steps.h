// SPDX-License-Identifier: MIT
// The loop every allocation-failure test runs: for k = 1, 2, ... the k-th
// allocation of one call is refused (and, in the first mode, every later
// one too), until a run of the call refused nothing.
#ifndef CONCORD_TESTS_ALLOC_ALLOC_STEPS_H_
#define CONCORD_TESTS_ALLOC_ALLOC_STEPS_H_

#include <functional>

#include "support/allocation_failure.h"

namespace concord_test {

// What one run of a call reports back.
enum class StepEnd {
  kRefused,    // an allocation was refused; the checks ran
  kCompleted,  // nothing was refused: every allocation of the call was made
};

struct FailureModeRow {
  FailureMode mode;
  const char* name;
};
inline constexpr FailureModeRow kFailureModes[] = {
    {FailureMode::kFromThenOn, "every allocation from the k-th on fails"},
    {FailureMode::kOnce, "only the k-th allocation fails"},
};

// Runs step(successes, mode) for successes = 0, 1, ... in both modes until
// it completes, each run in a forked child of its own, so every run starts
// from the parent's state; the parent must never have touched the library.
// Returns the number of allocations the call makes.
long ForEachAllocationInChildren(const char* what,
                                 const std::function<StepEnd(long, FailureMode)>& step);

// The same in this process, for calls whose process-wide state is made
// before the loop. With CONCORD_ALLOC_COUNTS set in the environment the
// number of allocations of each call is printed.
long ForEachAllocation(const char* what, const std::function<StepEnd(long, FailureMode)>& step);

}  // namespace concord_test

#endif  // CONCORD_TESTS_ALLOC_ALLOC_STEPS_H_
