// SPDX-License-Identifier: MIT
#include "host/files/c_error.h"

#include <algorithm>
#include <cstring>

#include "host/tool/text.h"

namespace concord::files {

std::string CMessage(const std::string& text) {
  // UTF-8 on one line, whatever a reason quoted.
  return tool::OneLine(tool::RepairUtf8(text));
}

concord_status Report(concord_error* err, Status status, const std::string& text) {
  if (err != nullptr) {
    err->code = static_cast<int>(status);
    const std::string message = CMessage(text);
    // Cut at a character boundary, so the message stays valid UTF-8.
    size_t length = std::min(message.size(), sizeof err->message - 1);
    if (length < message.size()) {
      while (length > 0 && (static_cast<unsigned char>(message[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(err->message, message.data(), length);
    err->message[length] = '\0';
  }
  return static_cast<concord_status>(status);
}

concord_status Reported(concord_error* err, const Failure& failure) {
  return Report(err, failure.status, failure.message);
}

concord_status NullArgument(concord_error* err, const char* what) {
  return Report(err, Status::kArgument, std::string(what) + " is null");
}

}  // namespace concord::files
