// SPDX-License-Identifier: MIT
#include "host/tool/file_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "host/tool/text.h"

namespace concord::tool {
namespace {

// Reads a whole list into memory, then splits it at the line feeds. ReadAll takes a short fread as
// the end or an error, and ferror tells which. ReadFileList gathers the paths in a vector of its
// own and appends them to *paths after the last line has passed, so a failure leaves *paths as it
// was.
bool ReadAll(std::FILE* stream, std::string* text) {
  char buffer[1 << 16];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, stream);
    text->append(buffer, got);
    if (got < sizeof buffer) return std::ferror(stream) == 0;
  }
}

}  // namespace

bool ReadFileList(const std::string& list, std::vector<std::string>* paths, std::string* reason) {
  std::string text;
  const bool standard_input = list == "-";
  std::FILE* stream = standard_input ? stdin : std::fopen(list.c_str(), "rb");
  if (stream == nullptr) {
    const int error = errno;
    *reason = "cannot read the file list " + ShownName(list) + ": " + std::strerror(error);
    return false;
  }
  const bool read = ReadAll(stream, &text);
  // Saved before fclose, which may change errno.
  const int error = errno;
  if (!standard_input) std::fclose(stream);
  if (!read) {
    *reason = "cannot read the file list " +
              (standard_input ? std::string("on standard input") : ShownName(list)) + ": " +
              std::strerror(error);
    return false;
  }
  size_t at = 0;
  std::vector<std::string> found;
  // Blank and comment lines are numbered too, so that a message names the line's true place in the
  // file. A last line without a line feed is still read, and a final line feed starts no further
  // line.
  for (size_t number = 1; at < text.size(); ++number) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Comes before the test for a blank line, so that a line holding just a carriage return counts
    // as blank.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The system would read the path only up to the NUL: a file other than
    // the one named.
    if (line.find('\0') != std::string::npos) {
      *reason = "the file list " +
                (standard_input ? std::string("on standard input") : ShownName(list)) + ", line " +
                std::to_string(number) + ", holds a NUL byte, which no path can " + "hold (" +
                ShownName(line) + "); nothing was done";
      return false;
    }
    found.push_back(std::move(line));
  }
  paths->insert(paths->end(), std::make_move_iterator(found.begin()),
                std::make_move_iterator(found.end()));
  return true;
}

}  // namespace concord::tool
