// SPDX-License-Identifier: MIT
// A one-line "files done" counter on standard error, shown only when
// standard error is a terminal and the run has more files than fit on one
// screen. Other lines written to standard error go through Print so the
// counter is cleared first and drawn again after.
#ifndef CONCORD_HOST_TOOL_PROGRESS_H_
#define CONCORD_HOST_TOOL_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace concord::tool {

class Progress {
 public:
  // enabled: whether to draw at all (see ShouldShow).
  Progress(size_t total, bool enabled, std::FILE* stream = stderr);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Not thread-safe: the caller serialises (the runner calls it under its lock).
  void Advance(size_t done);
  // Writes one line of text (with its newline) to the stream around the counter.
  void PrintLine(std::string_view line);
  void Finish();

  // A terminal on standard error and more files than its rows.
  static bool ShouldShow(size_t total);

 private:
  void Clear();
  void Draw();

  size_t total_;
  size_t done_ = 0;
  bool enabled_;
  bool drawn_ = false;
  std::FILE* stream_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_PROGRESS_H_
