// SPDX-License-Identifier: MIT
// The status and message a call of the C interface gives back: the code in
// concord_error, the message on one line of UTF-8, cut at a character when
// it is longer than the message buffer.
#ifndef CONCORD_HOST_FILES_C_ERROR_H_
#define CONCORD_HOST_FILES_C_ERROR_H_

#include <string>

#include "concord/files.h"
#include "host/files/photo_file.h"

namespace concord::files {

// A message as the C interface gives it: one line, valid UTF-8.
std::string CMessage(const std::string& text);

// Fills *err (when not null) and returns the status.
concord_status Report(concord_error* err, Status status, const std::string& text);
// Report of a failure a file's work gave.
concord_status Reported(concord_error* err, const Failure& failure);
// The argument refusal for a null pointer: "WHAT is null".
concord_status NullArgument(concord_error* err, const char* what);

}  // namespace concord::files

#endif  // CONCORD_HOST_FILES_C_ERROR_H_
