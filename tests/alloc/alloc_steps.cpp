// SPDX-License-Identifier: MIT
#include "alloc/alloc_steps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/forked_child.h"

namespace concord_test {
namespace {

// No call of the library makes nearly this many allocations; reaching it
// means the loop never ends.
constexpr long kMostAllocations = 20000;

// Exit codes by which a child reports how its step ended. Any other end is treated as a failure by
// the parent.
constexpr int kChildRefused = 0;
constexpr int kChildCompleted = 3;

// Checks failed so far in the running test.
int FailedChecks() {
  // There is a current test only while one is running, so this must not be called outside a test
  // body or fixture.
  const ::testing::TestResult* result =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    if (result->GetTestPartResult(i).failed()) ++failed;
  }
  return failed;
}

}  // namespace

// Runs step with 0, 1, 2 and more allocations granted until it completes, once per failure mode. A
// step needing two allocations is refused at 0 and 1 and completes at 2, so 2 is returned. After a
// failure the result is the count from the last mode that completed, or 0.
long ForEachAllocationInChildren(const char* what,
                                 const std::function<StepEnd(long, FailureMode)>& step) {
  long allocations = 0;
  for (const FailureModeRow& mode : kFailureModes) {
    SCOPED_TRACE(mode.name);
    for (long successes = 0;; ++successes) {
      // A crash ends only the child, so the parent can still report which allocation caused it.
      const ChildEnd end = RunInChild([&] {
        return step(successes, mode.mode) == StepEnd::kCompleted ? kChildCompleted : kChildRefused;
      });
      if (end.ExitedWith(kChildCompleted)) {
        allocations = successes;
        break;
      }
      if (!end.ExitedWith(kChildRefused)) {
        ADD_FAILURE() << what << " with allocation " << successes + 1
                      << " refused: the child ended with " << end.Describe();
        return allocations;
      }
      // Tested after the run, so a step may still complete with exactly kMostAllocations granted.
      if (successes == kMostAllocations) {
        ADD_FAILURE() << what << " never completed";
        return allocations;
      }
    }
  }
  std::printf("[ alloc    ] %s: %ld allocations\n", what, allocations);
  return allocations;
}

// Same search within the test process, so checks that fail inside step count directly against the
// running test.
long ForEachAllocation(const char* what, const std::function<StepEnd(long, FailureMode)>& step) {
  long allocations = 0;
  // The baseline keeps failures from before this call from stopping the loop.
  const int failed_before = FailedChecks();
  for (const FailureModeRow& mode : kFailureModes) {
    SCOPED_TRACE(mode.name);
    for (long successes = 0;; ++successes) {
      SCOPED_TRACE(testing::Message() << "allocation " << successes + 1 << " refused");
      if (step(successes, mode.mode) == StepEnd::kCompleted) {
        allocations = successes;
        break;
      }
      // Failures found in one run make the rest of the loop noise.
      if (FailedChecks() != failed_before) return allocations;
      if (successes == kMostAllocations) {
        ADD_FAILURE() << what << " never completed";
        return allocations;
      }
    }
  }
  if (std::getenv("CONCORD_ALLOC_COUNTS") != nullptr)
    std::printf("[ alloc    ] %s: %ld allocations\n", what, allocations);
  return allocations;
}

}  // namespace concord_test
