// SPDX-License-Identifier: MIT
#include "host/tool/file_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/tool/sidecar_pairing.h"
#include "host/tool/text.h"

namespace concord::tool {
namespace fs = std::filesystem;

namespace {

std::string Lowered(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Why a path's status could not be had, in the words a user looks for.
std::string DescribeStatusError(const std::string& path, int error) {
  switch (error) {
    case ELOOP:
      return "a loop of symbolic links (too many levels to reach a file)";
    case ENOENT: {
      struct stat link {};
      if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return "a symbolic link to nothing (its target does not exist)";
      }
      return "no such file or directory";
    }
    case ENOTDIR:
      return "no such file or directory (a part of the path is not a directory)";
    default:
      return Lowered(std::strerror(error));
  }
}

const char* TypeName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

class Walker {
 public:
  Walker(const WalkOptions& options, WalkResult* result) : options_(options), result_(result) {}

  void Operand(const std::string& operand) {
    struct stat status {};
    if (stat(operand.c_str(), &status) != 0) {
      Fail(operand, DescribeStatusError(operand, errno));
      return;
    }
    if (S_ISDIR(status.st_mode)) {
      ++result_->directories;
      Directory(operand);
    } else if (S_ISREG(status.st_mode)) {
      result_->files.push_back(operand);
    } else {
      Fail(operand, std::string("not a regular file (") + TypeName(status.st_mode) + ")");
    }
  }

 private:
  void Fail(const std::string& path, const std::string& why) {
    result_->failures.push_back(ShownName(path) + ": " + why);
    ++result_->failed_files;
  }
  void FailDirectory(const std::string& path, const std::string& why) {
    result_->failures.push_back(ShownName(path) + ": " + why +
                                "; the files in it were not processed");
    ++result_->failed_directories;
  }
  void Skip(SkipReason reason) { ++result_->skipped[static_cast<size_t>(reason)]; }

  bool Wanted(const FileFormatRow* row) const {
    if (options_.extensions.empty()) return row->walked;
    return std::find(options_.extensions.begin(), options_.extensions.end(), row) !=
           options_.extensions.end();
  }

  // A regular file found in a directory.
  void Candidate(const std::string& path, const DirectoryNames& names,
                 std::vector<std::string>* found) {
    const std::string name = fs::path(path).filename().string();
    if (IsXmpName(name)) {
      // A sidecar goes with its original, which the store pairs it with.
      if (!names.HasOriginal(name)) Skip(SkipReason::kOrphanSidecar);
      return;
    }
    const FileFormatRow* row = FindFileFormat(path);
    if (row == nullptr || (options_.extensions.empty() && !row->walked)) {
      Skip(SkipReason::kFormat);
    } else if (!Wanted(row)) {
      Skip(SkipReason::kExtension);
    } else {
      found->push_back(path);
    }
  }

  // The whole tree under root, through a stack of directories rather than
  // recursion, so that a deep tree cannot exhaust the call stack.
  void Directory(const std::string& root) {
    std::vector<std::string> found;
    std::vector<std::string> pending = {root};
    while (!pending.empty()) {
      const std::string dir = std::move(pending.back());
      pending.pop_back();
      std::error_code error;
      fs::directory_iterator it(dir, error);
      if (error) {
        FailDirectory(dir, "cannot read the directory: " + Lowered(error.message()));
        continue;
      }
      // The whole directory first: a sidecar is paired by the names beside it.
      std::vector<fs::directory_entry> entries;
      for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        entries.push_back(*it);
      }
      if (error) {
        FailDirectory(dir, "cannot read all of the directory: " + Lowered(error.message()));
      }
      std::vector<std::string> names;
      names.reserve(entries.size());
      for (const fs::directory_entry& entry : entries)
        names.push_back(entry.path().filename().string());
      const DirectoryNames directory_names(std::move(names));
      for (const fs::directory_entry& entry : entries)
        Entry(entry, directory_names, &found, &pending);
    }
    std::sort(found.begin(), found.end());
    result_->files.insert(result_->files.end(), found.begin(), found.end());
  }

  void Entry(const fs::directory_entry& entry, const DirectoryNames& names,
             std::vector<std::string>* found, std::vector<std::string>* pending) {
    const std::string path = entry.path().string();
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0) {
      // Gone since the directory was read: nothing to report.
      return;
    }
    if (S_ISDIR(link.st_mode)) {
      if (options_.recurse) {
        pending->push_back(path);
      } else {
        Skip(SkipReason::kSubdirectory);
      }
      return;
    }
    struct stat status = link;
    if (S_ISLNK(link.st_mode) && stat(path.c_str(), &status) != 0) {
      // A broken link is worth a line only where it stands for a photo.
      const FileFormatRow* row = FindFileFormat(path);
      if (row != nullptr && Wanted(row)) {
        Fail(path, DescribeStatusError(path, errno));
      } else {
        Skip(SkipReason::kFormat);
      }
      return;
    }
    if (S_ISDIR(status.st_mode)) {
      Skip(SkipReason::kDirectoryLink);
    } else if (S_ISREG(status.st_mode)) {
      Candidate(path, names, found);
    } else {
      Skip(SkipReason::kNotRegular);
    }
  }

  const WalkOptions& options_;
  WalkResult* result_;
};

}  // namespace

std::string SkipReasonText(SkipReason reason, size_t count) {
  const bool one = count == 1;
  switch (reason) {
    case SkipReason::kFormat:
      return std::to_string(count) + (one ? " not a photo" : " not photos") + " by extension";
    case SkipReason::kOrphanSidecar:
      return std::to_string(count) + (one ? " XMP sidecar" : " XMP sidecars") +
             " without an original";
    case SkipReason::kExtension:
      return std::to_string(count) + " excluded by --ext";
    case SkipReason::kNotRegular:
      return std::to_string(count) + (one ? " not a regular file" : " not regular files");
    case SkipReason::kSubdirectory:
      return std::to_string(count) + (one ? " subdirectory" : " subdirectories") +
             " not walked (--no-recurse)";
    case SkipReason::kDirectoryLink:
      return std::to_string(count) + (one ? " link" : " links") + " to a directory, not followed";
  }
  return {};
}

WalkResult WalkOperands(const std::vector<std::string>& operands, const WalkOptions& options) {
  WalkResult result;
  Walker walker(options, &result);
  for (const std::string& operand : operands) walker.Operand(operand);
  return result;
}

}  // namespace concord::tool
