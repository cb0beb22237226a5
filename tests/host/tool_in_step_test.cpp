// SPDX-License-Identifier: MIT
// Right after any write or removal what it touched is in step: check finds
// no disagreement and a sync changes nothing, whatever the properties written,
// their order and the forms the file had, on files written in place and on
// raw and HEIF originals with their sidecars. What a file ends up holding
// does not depend on the order of the arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// Every property, with a value that every form can hold.
const std::vector<std::string>& Assignments() {
  static const std::vector<std::string> assignments = {
      "Copyright=(c) 2025 Ann Writer",
      "Creator=Ann Writer",
      "Creator=Bo Lens",
      "Description=A harbour at noon",
      "Keywords=harbour",
      "Keywords=boats",
      "Keywords=noon",
      "DateTimeOriginal=2024-06-12T09:30:15+02:00",
      "CreateDate=2024-06-12T09:31:15+02:00",
      "ModifyDate=2024-06-13T10:00:00+02:00",
      "Orientation=6",
      "Rating=4",
      "City=Z\xc3\xbcrich",
      "State=Vaud",
      "Country=Switzerland",
      "Location=Quai du Seujet",
      "LocationCreated=46.2044, 6.1432, 375",
  };
  return assignments;
}

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

// Files without metadata, with every form, with IPTC alone, with a stale
// digest, with Exif and XMP only, and originals that are never written.
const char* const kFixtures[] = {
    "host/host_bare.jpg",  "host/host_full.jpg", "host/host_latin1.jpg", "host/host_stale.jpg",
    "host/host_plain.tif", "host/host_full.tif", "formats/bare.png",     "formats/full.png",
    "formats/legacy.png",  "formats/bare.webp",  "formats/full.webp",    "formats/full.nef",
    "formats/full.cr2",    "formats/full.heic",
};

struct InStepCase {
  std::string name;
  std::vector<std::string> write;   // the write's arguments, in this order
  std::vector<std::string> remove;  // then removed, if any
  // Synchronised before the write: a write leaves alone what it does not
  // touch, so a file whose other properties disagree keeps disagreeing.
  bool synced_first = false;
};

void PrintTo(const InStepCase& c, std::ostream* out) { *out << c.name; }

std::vector<InStepCase> InStepCases() {
  std::vector<InStepCase> cases;
  std::vector<std::string> all = Assignments();
  cases.push_back({"all_in_order", all, {}});
  std::reverse(all.begin(), all.end());
  cases.push_back({"all_reversed", all, {}});
  // The location before the creator and the copyright: XMP made for the
  // location must still get them.
  std::vector<std::string> mixed = Assignments();
  std::rotate(mixed.begin(), mixed.begin() + 12, mixed.end());
  cases.push_back({"location_first", mixed, {}});
  std::vector<std::string> names;
  for (const std::string& assignment : Assignments()) {
    const std::string name = NameOf(assignment);
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(name);
    std::vector<std::string> one;
    for (const std::string& each : Assignments())
      if (NameOf(each) == name) one.push_back(each);
    cases.push_back({name + "_alone", one, {}, true});
  }
  cases.push_back({"all_then_some_removed", Assignments(), {"Creator", "City", "Keywords"}});
  cases.push_back({"all_then_all_removed", Assignments(), names});
  return cases;
}

class ToolInStepTest : public ToolTest, public ::testing::WithParamInterface<InStepCase> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (IsSkipped()) return;
    if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data";
  }

  // A copy of every fixture, each under a name of its own so that no two
  // originals share a sidecar.
  std::vector<fs::path> CopyFixtures() {
    std::vector<fs::path> files;
    for (const char* fixture : kFixtures) {
      const fs::path from = fs::path(kDataDir) / fixture;
      files.push_back(Copy(from, from.stem().string() + "_" + from.extension().string().substr(1) +
                                     from.extension().string()));
    }
    return files;
  }

  // Every file of the scratch directory, sidecars included, by name.
  std::map<std::string, std::string> Contents() {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(dir_))
      contents[entry.path().filename().string()] = ReadBytes(entry.path());
    return contents;
  }
};

std::vector<std::string> WithFiles(std::vector<std::string> args,
                                   const std::vector<fs::path>& files) {
  for (const fs::path& file : files) args.push_back(file.string());
  return args;
}

TEST_P(ToolInStepTest, CheckPassesAndSyncChangesNothing) {
  const InStepCase& c = GetParam();
  const std::vector<fs::path> files = CopyFixtures();
  if (c.synced_first) {
    ASSERT_EQ(Concord(WithFiles({"sync"}, files)).status, 0);
  }
  std::vector<std::string> write = {"write"};
  write.insert(write.end(), c.write.begin(), c.write.end());
  ProcessResult run = Concord(WithFiles(write, files));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  if (!c.remove.empty()) {
    std::vector<std::string> remove = {"remove"};
    remove.insert(remove.end(), c.remove.begin(), c.remove.end());
    run = Concord(WithFiles(remove, files));
    // What a raw original holds cannot be removed: without the sidecar's
    // copy, the original's own would read again.
    for (const fs::path& file : files) {
      const bool removed = run.out.find(file.string() + ": removed") != std::string::npos;
      const bool refused = run.err.find(file.string() + ": cannot remove ") != std::string::npos &&
                           run.err.find(": the original holds it") != std::string::npos;
      EXPECT_TRUE(removed || (refused && file.extension() != ".jpg" && file.extension() != ".tif" &&
                              file.extension() != ".png" && file.extension() != ".webp"))
          << file.filename() << "\n"
          << run.out << run.err;
    }
  }

  run = Concord(WithFiles({"check"}, files));
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  const std::map<std::string, std::string> before = Contents();
  run = Concord(WithFiles({"sync"}, files));
  EXPECT_EQ(run.status, 0) << run.err;
  for (const fs::path& file : files) {
    EXPECT_NE(run.out.find(file.string() + ": unchanged"), std::string::npos)
        << file.filename() << " changed by a sync after the write:\n"
        << run.out;
  }
  const std::map<std::string, std::string> after = Contents();
  for (const auto& [name, bytes] : before) {
    EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " changed";
  }
  EXPECT_EQ(after.size(), before.size()) << "a sync made a file";
}

INSTANTIATE_TEST_SUITE_P(Writes, ToolInStepTest, ::testing::ValuesIn(InStepCases()),
                         [](const ::testing::TestParamInfo<InStepCase>& info) {
                           return info.param.name;
                         });

// The values a file holds after writing every property do not depend on
// the order they were given in, and each reads back as written.
TEST_F(ToolTest, WhatAFileHoldsDoesNotDependOnTheOrder) {
  if (IsSkipped()) return;
  if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data";
  // Backward by property; a list's items keep their order.
  std::vector<std::string> forward = Assignments();
  std::vector<std::string> backward;
  for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
    if (std::find(backward.begin(), backward.end(), *it) != backward.end()) continue;
    for (const std::string& each : forward)
      if (NameOf(each) == NameOf(*it)) backward.push_back(each);
  }
  for (const char* fixture : kFixtures) {
    SCOPED_TRACE(fixture);
    std::map<std::string, std::string> first;
    int order = 0;
    for (const std::vector<std::string>* assignments : {&forward, &backward}) {
      const fs::path from = fs::path(kDataDir) / fixture;
      const fs::path file = Copy(from, "order" + std::to_string(order++) + "_" +
                                           from.stem().string() + from.extension().string());
      std::vector<std::string> args = {"write"};
      args.insert(args.end(), assignments->begin(), assignments->end());
      args.push_back(file.string());
      ASSERT_EQ(Concord(args).status, 0);
      std::map<std::string, std::string> values = ParseRead(Concord({"read", file.string()}).out);
      EXPECT_EQ(values["Rating"], "4");
      EXPECT_EQ(values["Orientation"], "6 (rotate 90 CW)");
      EXPECT_EQ(values["City"], "Z\xc3\xbcrich");
      EXPECT_EQ(values["Creator"], "Ann Writer, Bo Lens");
      EXPECT_EQ(values["Keywords"], "harbour, boats, noon");
      EXPECT_EQ(values["Copyright"], "(c) 2025 Ann Writer");
      EXPECT_EQ(values["LocationCreated"], "46.204400, 6.143200, 375.0");
      if (first.empty()) {
        first = values;
      } else {
        EXPECT_EQ(values, first);
      }
    }
  }
}

}  // namespace
