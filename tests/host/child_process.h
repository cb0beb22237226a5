// SPDX-License-Identifier: MIT
// What the test helpers that start a process share: its environment and
// argument vectors, and the reading of its output.
#ifndef CONCORD_TESTS_HOST_CHILD_PROCESS_H_
#define CONCORD_TESTS_HOST_CHILD_PROCESS_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace child_process {

// This process's environment with TZ=UTC in place of any TZ, so that the
// computer's zone the policy uses is the same everywhere.
std::vector<std::string> UtcEnvironment();

// The pointers an exec call takes: one to each string, then a null. They
// point into strings, which must outlive them.
std::vector<char*> Pointers(std::vector<std::string>& strings);

// Reads a child's standard output and standard error (a descriptor of -1 is
// left out) together, so that neither pipe can fill up and stall the child,
// until both end or the deadline passes. False when the deadline passed.
bool ReadOutput(int out_fd, int err_fd, std::string* out, std::string* err,
                std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace child_process

#endif  // CONCORD_TESTS_HOST_CHILD_PROCESS_H_
