// SPDX-License-Identifier: MIT
// A camera raw original that another program shortens while concord reads
// it (exiv2 reads it through a memory map): the read of that file fails
// with "the file changed while it was read", the process lives on, and the
// next file of a batch is read as usual. A test hook cuts the file after
// each of exiv2's reads in turn; a second test races a real cutter against
// the command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "file_test_support.h"
#include "host/store/original_file_io.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::store::OriginalFileIo;

std::atomic<int> reads_seen{0};
std::atomic<int> cut_after{-1};
std::atomic<off_t> cut_to{0};

void CountAndCut(const std::string& path) {
  if (reads_seen.fetch_add(1) == cut_after.load()) {
    ASSERT_EQ(truncate(path.c_str(), cut_to), 0);
  }
}

class HookScope {
 public:
  HookScope(int after, off_t size) {
    reads_seen = 0;
    cut_after = after;
    cut_to = size;
    OriginalFileIo::SetReadHookForTesting(&CountAndCut);
  }
  ~HookScope() { OriginalFileIo::SetReadHookForTesting(nullptr); }
};

// How many reads exiv2 makes of the fixture, untouched.
int ReadsOf(const std::string& fixture) {
  ScratchDir dir;
  const std::string file = dir.CopyFormat(fixture);
  HookScope hook(-1, 0);
  std::string reason;
  EXPECT_TRUE(concord::store::OpenExivStore(file, &reason)) << reason;
  return reads_seen;
}

struct CutCase {
  const char* fixture;
  off_t size;  // cut to
};

class TruncatedOriginal : public ::testing::TestWithParam<CutCase> {};

TEST_P(TruncatedOriginal, ACutAfterAnyReadFailsThatFileOnly) {
  const CutCase& row = GetParam();
  const int reads = ReadsOf(row.fixture);
  ASSERT_GT(reads, 1);
  for (int after = 0; after < reads; ++after) {
    SCOPED_TRACE("cut after read " + std::to_string(after) + " of " + std::to_string(reads));
    ScratchDir dir;
    const std::string before = dir.CopyFormat(row.fixture, "a.nef");
    const std::string cut = dir.CopyFormat(row.fixture, "b.nef");
    const std::string next = dir.CopyFormat(row.fixture, "c.nef");
    std::string reason;
    EXPECT_TRUE(concord::store::OpenExivStore(before, &reason)) << reason;
    {
      HookScope hook(after, row.size);
      EXPECT_FALSE(concord::store::OpenExivStore(cut, &reason));
      EXPECT_NE(reason.find("the file changed while it was read"), std::string::npos) << reason;
    }
    EXPECT_TRUE(concord::store::OpenExivStore(next, &reason)) << reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncatedOriginal,
                         ::testing::Values(CutCase{"full.nef", 0}, CutCase{"full.nef", 8},
                                           CutCase{"full.nef", 700}, CutCase{"full.cr2", 0},
                                           CutCase{"full.cr2", 16}),
                         [](const auto& info) {
                           std::string name = info.param.fixture;
                           name = name.substr(name.find('.') + 1);
                           return name + "_to_" + std::to_string(info.param.size);
                         });

// The command reads a batch of raw files while another thread cuts them
// and puts them back, as another program might: no signal ends the
// command, and each file is either read or fails with a message.
TEST(TruncatedOriginal, TheCommandLivesThroughFilesCutUnderIt) {
  if (!file_test::HaveTool()) GTEST_SKIP() << "built without the concord tool";
  ScratchDir dir;
  const std::vector<uint8_t> whole = ReadFile(FormatFixturePath("full.nef"));
  std::vector<std::string> files;
  for (int i = 0; i < 200; ++i) {
    files.push_back(dir.path() + "/img_" + std::to_string(1000 + i) + ".nef");
    WriteFile(files.back(), whole);
  }
  std::atomic<bool> done{false};
  std::thread cutter([&] {
    for (size_t i = 0; !done; i = (i + 1) % files.size()) {
      truncate(files[i].c_str(), 0);
      WriteFile(files[i], whole);
    }
  });
  for (int run = 0; run < 5; ++run) {
    const file_test::RunResult read = file_test::RunTool({"read", "--json", dir.path()});
    EXPECT_EQ(read.signal, 0) << read.err;
    EXPECT_TRUE(read.status == 0 || read.status == 1) << read.status << read.err;
    EXPECT_NE(read.out.find("\"SourceFile\""), std::string::npos);
  }
  done = true;
  cutter.join();
}

}  // namespace
}  // namespace store_test
