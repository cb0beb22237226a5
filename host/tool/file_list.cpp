// SPDX-License-Identifier: MIT
#include "host/tool/file_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace concord::tool {
namespace {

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
    *reason = "cannot read the file list " + list + ": " + std::strerror(errno);
    return false;
  }
  const bool read = ReadAll(stream, &text);
  const int error = errno;
  if (!standard_input) std::fclose(stream);
  if (!read) {
    *reason = "cannot read the file list " +
              (standard_input ? std::string("on standard input") : list) + ": " +
              std::strerror(error);
    return false;
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    paths->push_back(std::move(line));
  }
  return true;
}

}  // namespace concord::tool
