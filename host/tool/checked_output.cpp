// SPDX-License-Identifier: MIT
#include "host/tool/checked_output.h"

#include <cerrno>
#include <cstring>

namespace concord::tool {

void CheckedOutput::Failed() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void CheckedOutput::Write(std::string_view text) {
  if (error_ != 0 || stream_ == nullptr || text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) Failed();
}

void CheckedOutput::Flush() {
  if (error_ != 0 || stream_ == nullptr) return;
  errno = 0;
  if (std::fflush(stream_) != 0) Failed();
}

bool CheckedOutput::Finish(std::string* reason) {
  if (stream_ != nullptr) {
    Flush();
    // A write that failed while the stream was flushed elsewhere (before a
    // worker process was started) left only the error flag.
    if (std::ferror(stream_) != 0) Failed();
    errno = 0;
    if (std::fclose(stream_) != 0) Failed();
    stream_ = nullptr;
  }
  if (error_ == 0) return true;
  *reason = std::string("cannot write the output: ") + std::strerror(error_);
  return false;
}

}  // namespace concord::tool
