// SPDX-License-Identifier: MIT
#include "host/tool/file_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "host/tool/sidecar_pairing.h"
#include "host/tool/text.h"

namespace concord::tool {
namespace fs = std::filesystem;

namespace {

// Turns the operands into a list of files, with counts and messages for what was left out.
// WalkOperands runs all operands through one Walker: a regular file is taken as it is, while a
// directory goes through Directory, which hands its entries to Entry, and those that may be photos
// reach Candidate. The visited directories are shared by all operands, so a tree reached twice is
// walked once; files are not compared here. A failure leaves a line and a count, a skip just a
// count.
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
      // stat follows the link and lstat does not, so a link that lstat finds after stat gave
      // ENOENT is one whose target is missing.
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

// Called for a mode that is neither a regular file nor a directory, so neither has a case here.
const char* TypeName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

// The path with every symbolic link resolved; empty when it cannot be.
std::string RealPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence the free.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// Borrows the options and the result, which both have to outlive it. AddTree has to be called for
// every operand before the first Operand, since InTrees looks at all the trees.
class Walker {
 public:
  Walker(const WalkOptions& options, WalkResult* result) : options_(options), result_(result) {}

  // The trees of the directory operands, which the links met in a walk may
  // lead into.
  void AddTree(const std::string& operand) {
    struct stat status {};
    // Passed over without a message, because Operand meets the same path later and reports it.
    if (stat(operand.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
    if (std::string real = RealPath(operand); !real.empty()) trees_.push_back(std::move(real));
  }

  void Operand(const std::string& operand) {
    struct stat status {};
    // stat follows links, so a link named as an operand is followed even without follow_links. No
    // extension is tested here either: the options govern what a walk finds, not what was named.
    if (stat(operand.c_str(), &status) != 0) {
      Fail(operand, DescribeStatusError(operand, errno));
      return;
    }
    if (S_ISDIR(status.st_mode)) {
      // Counts operands, not the directories below them, and counts before the visit test: the
      // same directory named twice adds 2 but is walked once.
      ++result_->directories;
      if (FirstVisit(status)) Directory(operand);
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
  // The reason's value is the index, so skipped needs a slot for each SkipReason.
  void Skip(SkipReason reason) { ++result_->skipped[static_cast<size_t>(reason)]; }

  // Whether the directory was not walked before in this walk.
  bool FirstVisit(const struct stat& directory) {
    // Asking also marks the directory as visited, so call this only when a walk of it will follow.
    // Device and inode are the key because a path is not unique: a followed link to a parent
    // directory would otherwise lead round in a circle.
    return visited_.insert({directory.st_dev, directory.st_ino}).second;
  }

  // Whether a link's target lies in one of the trees.
  bool InTrees(const std::string& link) const {
    const std::string real = RealPath(link);
    if (real.empty()) return false;
    for (const std::string& tree : trees_) {
      // A common prefix is not enough: under the tree "/a/photos", "/a/photos/x.jpg" has a slash
      // at index 9 and lies inside, but "/a/photos2/x.jpg" has a 2 there and does not. The tree
      // "/" ends in its own slash, so no further one is asked for.
      if (real == tree || (real.size() > tree.size() && real.compare(0, tree.size(), tree) == 0 &&
                           (tree.back() == '/' || real[tree.size()] == '/')))
        return true;
    }
    return false;
  }

  // row must not be null. Rows are compared by address, so the extensions in the options have to
  // point into the same table FindFileFormat answers from. Extensions given there replace the
  // walked mark instead of adding to it.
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
    // Without given extensions, a row that gets past this test is a walked one, so kExtension is
    // counted only when the options name extensions.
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
      // Taken out by value, since pop_back ends the element and Entry may make the vector move its
      // storage.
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
    // Directory entries come in no set order. Sorting each root by itself makes the result
    // repeatable and keeps the operands in the order given.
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
      // Tested before FirstVisit, so that a subdirectory which is not walked is not marked as
      // visited; it may still be an operand of its own.
      if (!options_.recurse) {
        Skip(SkipReason::kSubdirectory);
      } else if (FirstVisit(link)) {
        pending->push_back(path);
      }
      return;
    }
    // For anything but a link, lstat has told all there is and stat is not called. For a link,
    // stat puts the target's status here, while link goes on describing the link itself.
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
    const bool linked = S_ISLNK(link.st_mode);
    if (S_ISDIR(status.st_mode)) {
      // The link is tested first, so with both options off it counts as a directory link, not as a
      // subdirectory. FirstVisit gets the target's status, which matches a visit made by the
      // target's own path.
      if (!options_.follow_links) {
        Skip(SkipReason::kDirectoryLink);
      } else if (!options_.recurse) {
        Skip(SkipReason::kSubdirectory);
      } else if (FirstVisit(status)) {
        pending->push_back(path);
      }
    } else if (S_ISREG(status.st_mode)) {
      // InTrees resolves the whole path, so it comes last, for links that are not followed anyway.
      // A link into a walked tree is taken under its own path, even if the walk finds the target
      // as well.
      if (linked && !options_.follow_links && !InTrees(path)) {
        Skip(SkipReason::kOutsideLink);
      } else {
        Candidate(path, names, found);
      }
    } else {
      Skip(SkipReason::kNotRegular);
    }
  }

  const WalkOptions& options_;
  WalkResult* result_;
  std::vector<std::string> trees_;             // real paths
  std::set<std::pair<dev_t, ino_t>> visited_;  // directories walked
};

}  // namespace

// Builds one part of a summary, with the count in front: kFormat gives "1 not a photo by
// extension" and "3 not photos by extension".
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
      return std::to_string(count) + (one ? " link" : " links") +
             " to a directory, not followed (-L follows links)";
    case SkipReason::kOutsideLink:
      return std::to_string(count) + (one ? " link" : " links") +
             " to a file outside the walked directories, not followed (-L follows links)";
  }
  return {};
}

WalkResult WalkOperands(const std::vector<std::string>& operands, const WalkOptions& options) {
  WalkResult result;
  Walker walker(options, &result);
  // Two passes: with the operands a and b, a link in a may lead to a file in b, and InTrees would
  // not know b if each operand were walked as soon as it was added.
  for (const std::string& operand : operands) walker.AddTree(operand);
  for (const std::string& operand : operands) walker.Operand(operand);
  return result;
}

}  // namespace concord::tool
