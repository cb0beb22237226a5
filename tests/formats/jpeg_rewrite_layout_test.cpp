// SPDX-License-Identifier: MIT
// The new file as the disk layer writes it: the new head, the old file's
// scan and trailers copied by range, patched bytes placed among the
// copies. Read back through the disk layer's own view of a new file, it is
// the old file with the new head and the patches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/disk/new_file_source.h"
#include "host/formats/jpeg_rewrite.h"
#include "jpeg_rewrite_test_bytes.h"

namespace concord::formats {
namespace {

using namespace testing_bytes;

struct LayoutCase {
  const char* name;
  size_t new_head_size;
  std::vector<FilePatch> patches;  // in the old file, whose head is 100 bytes of 1000
  size_t copies;
};

const LayoutCase kLayoutCases[] = {
    {"NoPatches", 180, {}, 1},
    {"ShrunkHead", 40, {}, 1},
    {"PatchesGivenOutOfOrder", 180, {{700, {1, 2, 3, 4}}, {300, {5, 6, 7, 8}}}, 3},
    {"PatchesAtBothEnds", 180, {{100, {9, 9}}, {996, {8, 8, 8, 8}}}, 1},
    {"AdjacentPatches", 60, {{500, {1, 1, 1, 1}}, {504, {2, 2, 2, 2}}}, 2},
    {"EmptyPatchIgnored", 180, {{400, {}}}, 1},
};

TEST(JpegFileLayout, CopiesAroundPatches) {
  Bytes old(1000);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 13 + 1);
  for (const LayoutCase& test : kLayoutCases) {
    SCOPED_TRACE(test.name);
    const Bytes new_head(test.new_head_size, 0xAB);
    disk::NewFileLayout layout;
    std::string error;
    ASSERT_TRUE(LayOutJpegFile(old.size(), 100, new_head, test.patches, &layout, &error)) << error;
    EXPECT_EQ(layout.copies.size(), test.copies);
    for (const disk::RangeCopy& copy : layout.copies) EXPECT_GT(copy.length, 0u);

    Bytes expected = new_head;
    Bytes tail(old.begin() + 100, old.end());
    for (const FilePatch& patch : test.patches) {
      std::copy(patch.bytes.begin(), patch.bytes.end(),
                tail.begin() + static_cast<ptrdiff_t>(patch.offset - 100));
    }
    expected.insert(expected.end(), tail.begin(), tail.end());
    ASSERT_EQ(layout.size, expected.size());
    const disk::NewFileContent content = layout.Content();
    disk::MemoryByteSource old_source(old);
    disk::NewFileSource written(content, old_source);
    Bytes read(expected.size());
    ASSERT_TRUE(written.ReadAt(0, read, &error)) << error;
    EXPECT_EQ(read, expected);
  }
}

TEST(JpegFileLayout, RefusesPatchesOutsideTheTail) {
  struct Case {
    const char* name;
    uint64_t old_head_size;
    std::vector<FilePatch> patches;
  };
  const Case cases[] = {
      {"IntoTheHead", 100, {{98, {1, 2, 3, 4}}}},
      {"PastTheEnd", 100, {{998, {1, 2, 3, 4}}}},
      {"Overlapping", 100, {{500, {1, 2, 3, 4}}, {502, {1, 2}}}},
      {"HeadLongerThanTheFile", 1001, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    disk::NewFileLayout layout;
    std::string error;
    EXPECT_FALSE(
        LayOutJpegFile(1000, test.old_head_size, Bytes(50), test.patches, &layout, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace concord::formats
