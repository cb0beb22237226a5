// SPDX-License-Identifier: MIT
// Standard output with every write checked: a full disk or a closed pipe
// must turn into exit status 1 and one message, never a truncated result
// reported as success. The first failure is kept and later writes are
// dropped; the final flush and close are checked too.
#ifndef CONCORD_HOST_TOOL_CHECKED_OUTPUT_H_
#define CONCORD_HOST_TOOL_CHECKED_OUTPUT_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace concord::tool {

class CheckedOutput {
 public:
  explicit CheckedOutput(std::FILE* stream) : stream_(stream) {}
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  void Write(std::string_view text);
  // Writes out what is buffered, so that lines on standard error come after it.
  void Flush();
  // Flushes and closes the stream. False, with *reason ("cannot write the
  // output: No space left on device"), when any write, the flush or the
  // close failed.
  bool Finish(std::string* reason);

 private:
  void Failed();

  std::FILE* stream_;
  int error_ = 0;  // errno of the first failure
};

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_CHECKED_OUTPUT_H_
