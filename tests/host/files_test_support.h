// SPDX-License-Identifier: MIT
// The files library's handles and strings in tests: a file closed when the
// test lets go of it, and a string the library returned taken over.
#ifndef CONCORD_TESTS_HOST_FILES_TEST_SUPPORT_H_
#define CONCORD_TESTS_HOST_FILES_TEST_SUPPORT_H_

#include <memory>
#include <string>

#include "concord/files.h"

namespace concord_tool_test {

struct FileCloser {
  void operator()(concord_file* file) const { concord_close(file); }
};
using FilePtr = std::unique_ptr<concord_file, FileCloser>;

// The text, freed the library's way; "(null)" when there was none.
inline std::string Take(char* text) {
  if (text == nullptr) return "(null)";
  std::string out(text);
  concord_free(text);
  return out;
}

}  // namespace concord_tool_test

#endif  // CONCORD_TESTS_HOST_FILES_TEST_SUPPORT_H_
