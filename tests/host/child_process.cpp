// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Prepares the vectors that starting a process needs and drains the output of the process once it
// runs. The string vectors own the text and the pointer vectors refer into them, so the strings
// must not be changed while the pointers are in use. Reading takes whichever stream has data and
// goes on until both have ended.
extern char** environ;

namespace child_process {

std::vector<std::string> UtcEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TZ=", 3) != 0) env.emplace_back(*e);
  }
  env.emplace_back("TZ=UTC");
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool ReadOutput(int out_fd, int err_fd, std::string* out, std::string* err,
                std::optional<std::chrono::steady_clock::time_point> deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
  while (open_count > 0) {
    int timeout_ms = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      // The time left is worked out anew each round, so steady output cannot stretch the deadline.
      // A rest under one millisecond truncates to 0 and counts as passed.
      if (left.count() <= 0) return false;
      timeout_ms = static_cast<int>(left.count());
    }
    if (poll(fds, 2, timeout_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream drops out just like one passed as
        // -1.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

}  // namespace child_process
