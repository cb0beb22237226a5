// SPDX-License-Identifier: MIT
#include "host/tool/file_findings.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "host/disk/temp_files.h"

namespace concord::tool {
namespace {

// A directory is listed once however many of its files are checked, and
// again once it has changed (a save made or removed a temporary file in
// it): a long-lived process, a host of the files library, checks the same
// directories again and again, from several threads.
std::vector<disk::TemporaryFile> TemporariesIn(const std::string& directory) {
  struct Listing {
    timespec changed{};
    std::vector<disk::TemporaryFile> temporaries;
  };
  static std::mutex* mutex = new std::mutex;  // never destroyed: used until exit
  static auto* listed = new std::map<std::string, Listing>;
  struct stat info {};
  const bool known = ::stat(directory.c_str(), &info) == 0;
  std::lock_guard<std::mutex> lock(*mutex);
  auto it = listed->find(directory);
  if (it != listed->end() && known && it->second.changed.tv_sec == info.st_mtim.tv_sec &&
      it->second.changed.tv_nsec == info.st_mtim.tv_nsec)
    return it->second.temporaries;
  Listing listing{info.st_mtim, disk::ListTemporaryFiles(directory)};
  if (!known) return listing.temporaries;
  (*listed)[directory] = listing;
  return listing.temporaries;
}

}  // namespace

std::vector<Finding> FileFindings(const std::string& file, const store::ExivStore& store) {
  std::vector<Finding> findings;
  if (const std::string problem = store.XmpProblem(); !problem.empty())
    findings.push_back({problem, true});
  for (const std::string& duplicate : store.Duplicates()) {
    findings.push_back({"duplicate IPTC resources: " + duplicate +
                            "; the first is read, and a write or sync keeps only it",
                        true});
  }
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(file.c_str(), nullptr), &std::free);
  if (!real) return findings;
  const std::string path = real.get();
  const size_t slash = path.rfind('/');
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  for (const disk::TemporaryFile& temporary : TemporariesIn(directory)) {
    if (!temporary.IsFor(name)) continue;
    const bool gone = disk::WriterIsGone(temporary);
    std::string finding = "temporary file " + temporary.path + " " +
                          (gone ? "left by an interrupted save" : "of a save still running");
    if (temporary.kind != disk::TemporaryKind::kJournal)
      finding += " (process " + std::to_string(temporary.pid) + ")";
    if (temporary.kind == disk::TemporaryKind::kJournal) {
      // Still there after this check's open tried to finish the save.
      finding += "; it holds the complete new content, which could not be copied into the file";
    } else if (temporary.kind == disk::TemporaryKind::kComplete) {
      finding += "; it holds the complete new content, and the file itself may be incomplete";
    } else if (gone) {
      finding += "; the next write in the directory removes it";
    }
    findings.push_back({finding, gone});
  }
  return findings;
}

}  // namespace concord::tool
