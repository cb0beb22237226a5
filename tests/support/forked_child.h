// SPDX-License-Identifier: MIT
// Runs a piece of a test in a forked child process. The child starts from
// the parent's state at the fork, so a parent that never touched the
// library's process-wide objects gives every child the state of a freshly
// loaded library: no table manager, no vocabulary, no tables.
#ifndef CONCORD_TESTS_SUPPORT_FORKED_CHILD_H_
#define CONCORD_TESTS_SUPPORT_FORKED_CHILD_H_

#include <functional>
#include <string>

namespace concord_test {

// The exit code of a child whose GoogleTest checks failed (the child prints
// them itself).
inline constexpr int kChildChecksFailed = 101;

struct ChildEnd {
  bool exited = false;  // false: killed by a signal, or the fork failed
  int code = -1;        // the exit code when exited, else the signal (0: no fork)

  bool ExitedWith(int expected) const { return exited && code == expected; }
  // "exit 0", "exit 101 (checks failed ...)", "signal 11", ...
  std::string Describe() const;
};

// Forks; the child runs body and leaves through exit() with body's result,
// or kChildChecksFailed when a GoogleTest check failed in it. Leaving
// through exit() runs the library's unload path in the child, and lets the
// sanitizers' exit checks (leaks, races) report there and fail its exit
// code. The parent waits for the child and returns how it ended.
ChildEnd RunInChild(const std::function<int()>& body);

}  // namespace concord_test

#endif  // CONCORD_TESTS_SUPPORT_FORKED_CHILD_H_
