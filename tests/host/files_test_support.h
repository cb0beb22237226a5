// SPDX-License-Identifier: MIT
// The files library's handles and strings in tests: a file closed when the
// test lets go of it, and a string the library returned taken over.
#ifndef CONCORD_TESTS_HOST_FILES_TEST_SUPPORT_H_
#define CONCORD_TESTS_HOST_FILES_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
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

// The file opened with flags; a failure fails the test and gives null.
inline FilePtr OpenFile(const std::filesystem::path& path, unsigned flags = 0) {
  concord_error err{};
  FilePtr file(concord_open(path.c_str(), flags, &err));
  EXPECT_NE(file, nullptr) << err.message;
  return file;
}

// concord_get's JSON of one property, "(null)" when the file lacks it.
inline std::string GetJson(concord_file* file, const char* name) {
  char* json = nullptr;
  concord_error err{};
  EXPECT_EQ(concord_get(file, name, &json, &err), CONCORD_OK) << err.message;
  return Take(json);
}

}  // namespace concord_tool_test

#endif  // CONCORD_TESTS_HOST_FILES_TEST_SUPPORT_H_
