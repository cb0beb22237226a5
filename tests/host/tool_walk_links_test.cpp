// SPDX-License-Identifier: MIT
// Symbolic links met in a walk: without -L a link to a file is followed
// only into the trees of the directories named, and a link to a directory
// not at all, so that a walk never rewrites a file outside them; with -L
// every link is followed, a loop of links ends, and no file or directory is
// visited twice; a link named on the command line is followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// The files a --json run printed, as the inodes they are (a file reached
// through a link is named by the link).
std::vector<std::string> ReachedFiles(const std::string& json, const fs::path& root) {
  std::vector<std::string> files;
  for (const std::string& file : SourceFiles(json))
    files.push_back(fs::relative(fs::canonical(file), fs::canonical(root)).string());
  std::sort(files.begin(), files.end());
  return files;
}

struct LinkCase {
  const char* label;
  std::vector<std::string> args;  // before the operands
  std::vector<std::string> operands;
  std::vector<std::string> reached;  // relative to the scratch directory
  std::vector<std::string> summary_has;
};

const LinkCase kLinkCases[] = {
    {"AWalkStaysInItsTree",
     {},
     {"tree"},
     {"tree/a.jpg", "tree/sub/b.jpg"},
     {"3 links to a directory, not followed", "2 links to a file outside the walked directories"}},
    // A link into the tree of another directory named is followed; the
    // file it reaches is still taken once.
    {"ALinkIntoAnotherNamedTreeIsFollowed",
     {},
     {"tree", "other"},
     {"other/x.jpg", "tree/a.jpg", "tree/sub/b.jpg"},
     {"1 link to a file outside the walked directories"}},
    {"FollowLinksReachesEverythingOnce",
     {"-L"},
     {"tree"},
     {"other/x.jpg", "outside/o.jpg", "tree/a.jpg", "tree/sub/b.jpg"},
     {}},
    {"FollowLinksWithoutRecursion",
     {"--follow-links", "--no-recurse"},
     {"tree"},
     {"other/x.jpg", "outside/o.jpg", "tree/a.jpg"},
     {"subdirectories not walked (--no-recurse)"}},
    {"ALinkOnTheCommandLineIsFollowed",
     {},
     {"tree/out-file.jpg", "tree/out-dir"},
     {"outside/o.jpg"},
     {}},
};

class WalkLinks : public ToolTest, public ::testing::WithParamInterface<LinkCase> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    Sample("tree/a.jpg");
    Sample("tree/sub/b.jpg");
    Sample("outside/o.jpg");
    Sample("other/x.jpg");
    fs::create_symlink(dir_ / "tree" / "a.jpg", dir_ / "tree" / "in-file.jpg");
    fs::create_symlink("../outside/o.jpg", dir_ / "tree" / "out-file.jpg");
    fs::create_symlink(dir_ / "outside", dir_ / "tree" / "out-dir");
    fs::create_symlink(dir_ / "tree" / "sub", dir_ / "tree" / "sub-again");
    fs::create_symlink(dir_ / "tree", dir_ / "tree" / "sub" / "loop");
    fs::create_symlink(dir_ / "other" / "x.jpg", dir_ / "tree" / "to-other.jpg");
  }
};

TEST_P(WalkLinks, EachFileIsReachedOnceAndOnlyWhereAsked) {
  const LinkCase& row = GetParam();
  std::vector<std::string> args = {"read", "--json"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  for (const std::string& operand : row.operands) args.push_back((dir_ / operand).string());
  const ProcessResult run = Concord(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReachedFiles(run.out, dir_), row.reached) << run.out;
  for (const std::string& has : row.summary_has)
    EXPECT_NE(run.err.find(has), std::string::npos) << has << "\n" << run.err;
}

INSTANTIATE_TEST_SUITE_P(Links, WalkLinks, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The fault a walk must not have: a write of the tree leaves the file a
// link leads out to as it was, and -L writes it (once).
TEST_F(WalkLinks, AWriteOfTheTreeLeavesAFileOutsideItAsItWas) {
  const std::string before = ReadBytes(dir_ / "outside" / "o.jpg");
  const ProcessResult write = Concord({"write", "Rating=2", (dir_ / "tree").string()});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(ReadBytes(dir_ / "outside" / "o.jpg"), before);
  EXPECT_NE(ReadBytes(dir_ / "tree" / "a.jpg"), ReadBytes(dir_ / "other" / "x.jpg"));
  const ProcessResult followed = Concord({"write", "-L", "Rating=3", (dir_ / "tree").string()});
  EXPECT_EQ(followed.status, 0) << followed.err;
  EXPECT_NE(ReadBytes(dir_ / "outside" / "o.jpg"), before);
  EXPECT_NE(followed.err.find("4 files: 4 changed"), std::string::npos) << followed.err;
}

}  // namespace
