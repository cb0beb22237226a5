// SPDX-License-Identifier: MIT
// A file with several names is written through its own inode. A process
// killed at each step of that save (and of the replay of its journal)
// leaves a file that the next concord command (a read or a check), run on
// the file's other name in another directory, sees old or new, never empty
// or half written, and says so when it finished the save; a write after it
// leaves no journal and no mark behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "file_test_support.h"
#include "host/disk/save_journal.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using concord::disk::LinkedSaveStep;

std::atomic<int> kill_at{-1};

void KillAtStep(LinkedSaveStep step) {
  if (static_cast<int>(step) == kill_at.load()) raise(SIGKILL);
}

// Runs work in a child that is killed at step; false when it was not.
template <typename Work>
bool KilledAt(LinkedSaveStep step, Work&& work) {
  const pid_t child = fork();
  if (child == 0) {
    kill_at = static_cast<int>(step);
    concord::disk::SetLinkedSaveHookForTesting(&KillAtStep);
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void SaveCity(const std::string& file, const std::u16string& city) {
  std::string reason;
  concord::store::ExivStorePtr store =
      concord::store::OpenExivStore(file, &reason, concord::store::OpenFor::kWriting);
  if (!store) return;
  TestPath path = XmpPath(store->GetFormatCode(), kXmpSimple, u"photoshop:City");
  if (store->SetValue(&path, Text(city).get()) != 0) return;
  store->Save(&reason);
}

std::string Fixture(ScratchDir& dir, const std::string& kind) {
  if (kind == "xmp") {
    const std::string text =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
        "photoshop:City=\"Lyon\"/></rdf:RDF></x:xmpmeta>\n";
    const std::string file = dir.path() + "/a.xmp";
    WriteFile(file, std::vector<uint8_t>(text.begin(), text.end()));
    return file;
  }
  return kind == "png" ? dir.CopyFormat("full.png", "a.png") : dir.Copy("host_full.jpg", "a.jpg");
}

struct KillCase {
  const char* name;
  LinkedSaveStep step;
  bool reads_new;  // what the next read (through the other name) shows
  bool finishes;   // whether that read says it finished the save
};

const KillCase kKillCases[] = {
    // Nothing named yet: the copy goes with the process.
    {"JournalComplete", LinkedSaveStep::kJournalComplete, false, false},
    // The file is whole and old and does not point at the copy; a writer
    // of this name replays it.
    {"JournalNamed", LinkedSaveStep::kJournalNamed, false, false},
    {"FileMarked", LinkedSaveStep::kFileMarked, true, true},
    {"FileHalfWritten", LinkedSaveStep::kFileHalfWritten, true, true},
    // New content in place: only the mark and the copy remain to go.
    {"FileWritten", LinkedSaveStep::kFileWritten, true, false},
    {"FileUnmarked", LinkedSaveStep::kFileUnmarked, true, false},
    // A reader's replay killed half way is replayed again by the next.
    {"ReplayHalfWritten", LinkedSaveStep::kReplayHalfWritten, true, true},
};

class LinkedSaveKill
    : public ::testing::TestWithParam<std::tuple<KillCase, const char*, const char*>> {
 protected:
  void SetUp() override {
    if (!file_test::HaveTool()) GTEST_SKIP() << "built without the concord tool";
  }
};

TEST_P(LinkedSaveKill, TheNextCommandReadsTheOldOrTheNewContent) {
  const auto& [row, kind, command] = GetParam();
  ScratchDir dir;
  const std::string a = Fixture(dir, kind);
  const std::string other_dir = dir.path() + "/album";
  std::filesystem::create_directory(other_dir);
  const std::string b = other_dir + "/" + std::filesystem::path(a).filename().string();
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  const std::vector<uint8_t> old_bytes = ReadFile(a);

  if (row.step == LinkedSaveStep::kReplayHalfWritten) {
    ASSERT_TRUE(KilledAt(LinkedSaveStep::kFileHalfWritten, [&] { SaveCity(a, u"Paris"); }));
    ASSERT_TRUE(KilledAt(row.step, [&] {
      std::string reason;
      concord::store::OpenExivStore(b, &reason);
    }));
  } else {
    ASSERT_TRUE(KilledAt(row.step, [&] { SaveCity(a, u"Paris"); }));
  }

  const file_test::RunResult next = file_test::RunTool({command, "--json", b});
  EXPECT_EQ(next.err.find("was finished from the complete new content") != std::string::npos,
            row.finishes)
      << next.err;
  const file_test::RunResult read = file_test::RunTool({"read", "--json", b});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err.find("was finished"), std::string::npos) << read.err;
  const std::string city = row.reads_new ? "\"City\": \"Paris\"" : "\"City\": \"Lyon\"";
  EXPECT_NE(read.out.find(city), std::string::npos) << read.out;
  EXPECT_EQ(ReadFile(a), ReadFile(b));
  if (!row.reads_new) {
    EXPECT_EQ(ReadFile(a), old_bytes);
  }

  // A writer of the name the save used clears whatever is left, and its
  // own change lands on top of the content the kill left.
  const file_test::RunResult write = file_test::RunTool({"write", "Country=Italia", a});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a." + std::string(kind), "album"}));
  EXPECT_LT(getxattr(a.c_str(), concord::disk::kJournalAttribute, nullptr, 0), 0);
  const file_test::RunResult after = file_test::RunTool({"read", "--json", b});
  EXPECT_NE(after.out.find("\"Country\": \"Italia\""), std::string::npos) << after.out;
  const bool replayed_by_writer = row.step == LinkedSaveStep::kJournalNamed;
  EXPECT_NE(after.out.find(row.reads_new || replayed_by_writer ? "\"City\": \"Paris\""
                                                               : "\"City\": \"Lyon\""),
            std::string::npos)
      << after.out;
  struct stat status {};
  ASSERT_EQ(stat(b.c_str(), &status), 0);
  EXPECT_EQ(status.st_nlink, 2u);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, LinkedSaveKill,
                         ::testing::Combine(::testing::ValuesIn(kKillCases),
                                            ::testing::Values("jpg", "png", "xmp"),
                                            ::testing::Values("read", "check")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param) + "_" + std::get<2>(info.param);
                         });

}  // namespace
}  // namespace store_test
