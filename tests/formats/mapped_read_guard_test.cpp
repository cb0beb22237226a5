// SPDX-License-Identifier: MIT
// A guarded map of a file that another program shortens: a read past the
// new end finds zeros and is remembered instead of ending the process,
// whether the file is cut before the first read of the map or after some of
// it was read; a read of an unguarded map is not the guard's business (a
// child shows it still ends the process, as the handler before would).
#include "host/disk/mapped_read_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace concord::disk {
namespace {

class MappedFile {
 public:
  explicit MappedFile(size_t size) {
    char name[] = "/tmp/concord-guard-XXXXXX";
    fd_ = mkstemp(name);
    path_ = name;
    std::vector<unsigned char> bytes(size, 0xAB);
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    size_ = size;
    map_ = static_cast<const volatile unsigned char*>(
        mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0));
    EXPECT_NE(map_, MAP_FAILED);
  }
  ~MappedFile() {
    munmap(const_cast<unsigned char*>(map_), size_);
    close(fd_);
    unlink(path_.c_str());
  }
  void CutTo(off_t size) { ASSERT_EQ(ftruncate(fd_, size), 0); }
  const volatile unsigned char* map() const { return map_; }
  size_t size() const { return size_; }

 private:
  int fd_ = -1;
  std::string path_;
  size_t size_ = 0;
  const volatile unsigned char* map_ = nullptr;
};

struct CutCase {
  const char* name;
  size_t read_before;  // bytes read before the file is cut
  off_t cut_to;
};

const long kPage = sysconf(_SC_PAGESIZE);

class MappedReadGuardCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(MappedReadGuardCut, AReadPastTheNewEndFindsZerosAndIsRemembered) {
  const CutCase& row = GetParam();
  MappedFile file(static_cast<size_t>(kPage) * 4);
  MappedReadGuard guard(const_cast<unsigned char*>(file.map()), file.size());
  ASSERT_TRUE(guard.Active());
  unsigned sum = 0;
  for (size_t i = 0; i < row.read_before; ++i) sum += file.map()[i];
  file.CutTo(row.cut_to);
  std::vector<unsigned char> seen(file.size());
  for (size_t i = 0; i < file.size(); ++i) seen[i] = file.map()[i];
  EXPECT_TRUE(guard.Faulted());
  const size_t kept_pages = (static_cast<size_t>(row.cut_to) + kPage - 1) / kPage;
  EXPECT_EQ(seen.back(), 0);
  if (kept_pages > 0) {
    EXPECT_EQ(seen[0], 0xAB);
  }
  EXPECT_EQ(sum, 0xABu * row.read_before);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, MappedReadGuardCut,
    ::testing::Values(
        CutCase{"ToNothingBeforeAnyRead", 0, 0}, CutCase{"ToOnePageBeforeAnyRead", 0, kPage},
        CutCase{"ToNothingAfterTheFirstPage", static_cast<size_t>(kPage), 0},
        CutCase{"ToHalfAPageAfterTwoPages", static_cast<size_t>(kPage) * 2, kPage / 2},
        CutCase{"ToThreePagesAfterThreePages", static_cast<size_t>(kPage) * 3, kPage * 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MappedReadGuard, AWholeFileIsReadWithoutAFault) {
  MappedFile file(static_cast<size_t>(kPage) * 2);
  MappedReadGuard guard(const_cast<unsigned char*>(file.map()), file.size());
  unsigned sum = 0;
  for (size_t i = 0; i < file.size(); ++i) sum += file.map()[i];
  EXPECT_EQ(sum, 0xABu * file.size());
  EXPECT_FALSE(guard.Faulted());
}

TEST(MappedReadGuard, GuardsOfSeveralMapsAreKeptApart) {
  MappedFile cut(static_cast<size_t>(kPage) * 2);
  MappedFile whole(static_cast<size_t>(kPage) * 2);
  MappedReadGuard cut_guard(const_cast<unsigned char*>(cut.map()), cut.size());
  MappedReadGuard whole_guard(const_cast<unsigned char*>(whole.map()), whole.size());
  cut.CutTo(0);
  EXPECT_EQ(cut.map()[kPage], 0);
  EXPECT_EQ(whole.map()[kPage], 0xAB);
  EXPECT_TRUE(cut_guard.Faulted());
  EXPECT_FALSE(whole_guard.Faulted());
}

// A map nobody guards: the handler hands the fault on, and the process
// ends as it always did.
TEST(MappedReadGuard, AnUnguardedMapStillEndsTheProcess) {
  MappedFile guarded(static_cast<size_t>(kPage));
  { MappedReadGuard guard(const_cast<unsigned char*>(guarded.map()), guarded.size()); }
  MappedFile file(static_cast<size_t>(kPage) * 2);
  const pid_t child = fork();
  if (child == 0) {
    file.CutTo(0);
    volatile unsigned char byte = file.map()[kPage];
    (void)byte;
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The handler before (AddressSanitizer's, in that build) reports it and
  // exits or aborts instead of the signal's default action.
  if (WIFEXITED(status)) {
    EXPECT_NE(WEXITSTATUS(status), 0);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_TRUE(WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT) << WTERMSIG(status);
  }
}

}  // namespace
}  // namespace concord::disk
