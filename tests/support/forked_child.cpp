// SPDX-License-Identifier: MIT
#include "support/forked_child.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace concord_test {
namespace {

// Failed checks recorded so far in the running test.
int FailedParts() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return 0;
  const ::testing::TestResult* result = test->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    if (result->GetTestPartResult(i).failed()) ++failed;
  }
  return failed;
}

}  // namespace

std::string ChildEnd::Describe() const {
  if (!exited) {
    return code == 0 ? std::string("no child (fork failed)") : "signal " + std::to_string(code);
  }
  std::string text = "exit " + std::to_string(code);
  if (code == kChildChecksFailed) return text + " (checks failed in the child, see above)";
  // AddressSanitizer leaves with 1 after a leak report, ThreadSanitizer
  // with 66 after a race.
  if (code != 0) return text + " (a sanitizer may have reported, see above)";
  return text;
}

ChildEnd RunInChild(const std::function<int()>& body) {
  const int failed_before = FailedParts();
  // Whatever the parent has buffered must not be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return ChildEnd{};
  if (pid == 0) {
    // Nothing may unwind out of here: the child would go on to run the
    // parent's remaining tests.
    int code = kChildChecksFailed;
    try {
      code = body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the child threw " << e.what();
    } catch (...) {
      ADD_FAILURE() << "the child threw";
    }
    if (FailedParts() != failed_before) code = kChildChecksFailed;
    std::fflush(nullptr);
    std::exit(code);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ChildEnd{};
  }
  if (WIFEXITED(status)) return ChildEnd{true, WEXITSTATUS(status)};
  return ChildEnd{false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

}  // namespace concord_test
