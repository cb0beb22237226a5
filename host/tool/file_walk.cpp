// SPDX-License-Identifier: MIT
#include "file_walk.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace concord_tool {
namespace fs = std::filesystem;

namespace {

std::string Describe(const std::error_code& error) {
  std::string text = error.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

void WalkDirectory(const fs::path& root, WalkResult* result) {
  std::vector<std::string> found;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
  if (error) {
    result->failures.push_back(root.string() + ": cannot read the directory: " + Describe(error));
    return;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      result->failures.push_back(root.string() +
                                 ": cannot read inside the directory: " + Describe(error));
      error.clear();
      break;
    }
    std::error_code type_error;
    if (it->is_regular_file(type_error) && HasImageExtension(it->path().string())) {
      found.push_back(it->path().string());
    }
  }
  std::sort(found.begin(), found.end());
  result->files.insert(result->files.end(), found.begin(), found.end());
}

}  // namespace

bool HasImageExtension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".jpg" || extension == ".jpeg" || extension == ".jpe" ||
         extension == ".tif" || extension == ".tiff";
}

WalkResult WalkOperands(const std::vector<std::string>& operands) {
  WalkResult result;
  for (const std::string& operand : operands) {
    std::error_code error;
    const fs::file_status status = fs::status(operand, error);
    if (error || !fs::exists(status)) {
      result.failures.push_back(operand + ": no such file or directory");
    } else if (fs::is_directory(status)) {
      WalkDirectory(operand, &result);
    } else {
      result.files.push_back(operand);
    }
  }
  return result;
}

}  // namespace concord_tool
