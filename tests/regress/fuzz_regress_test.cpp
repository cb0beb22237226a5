// SPDX-License-Identifier: MIT
// Every input a fuzzer ever crashed on, and one seed of each target, run
// through that target's own entry (compiled in here without libFuzzer, its
// name prefixed by the target's), each in a forked child: a target reports
// a fault by trapping or aborting, which ends the child and fails the row.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/forked_child.h"

#define CONCORD_FUZZ_TARGET(name) \
  extern "C" int name##_LLVMFuzzerTestOneInput(const uint8_t*, size_t);
CONCORD_FUZZ_TARGET(change_type)
CONCORD_FUZZ_TARGET(date_text)
CONCORD_FUZZ_TARGET(host_file)
CONCORD_FUZZ_TARGET(num_cast)
CONCORD_FUZZ_TARGET(png_chunks)
CONCORD_FUZZ_TARGET(policy)
CONCORD_FUZZ_TARGET(query_parser)
CONCORD_FUZZ_TARGET(tiff_skeleton)
CONCORD_FUZZ_TARGET(webp_chunks)
#ifdef CONCORD_FUZZ_XMP_PACKET
CONCORD_FUZZ_TARGET(xmp_packet)
#endif
#undef CONCORD_FUZZ_TARGET
extern "C" int policy_LLVMFuzzerInitialize(int*, char***);

namespace {

using Entry = int (*)(const uint8_t*, size_t);
using Initialize = int (*)(int*, char***);

struct Target {
  const char* name;
  Entry entry;
  Initialize initialize;  // what libFuzzer calls once before the inputs, or null
};

constexpr Target kTargets[] = {
    {"change_type", change_type_LLVMFuzzerTestOneInput, nullptr},
    {"date_text", date_text_LLVMFuzzerTestOneInput, nullptr},
    {"host_file", host_file_LLVMFuzzerTestOneInput, nullptr},
    {"num_cast", num_cast_LLVMFuzzerTestOneInput, nullptr},
    {"png_chunks", png_chunks_LLVMFuzzerTestOneInput, nullptr},
    {"policy", policy_LLVMFuzzerTestOneInput, policy_LLVMFuzzerInitialize},
    {"query_parser", query_parser_LLVMFuzzerTestOneInput, nullptr},
    {"tiff_skeleton", tiff_skeleton_LLVMFuzzerTestOneInput, nullptr},
    {"webp_chunks", webp_chunks_LLVMFuzzerTestOneInput, nullptr},
#ifdef CONCORD_FUZZ_XMP_PACKET
    {"xmp_packet", xmp_packet_LLVMFuzzerTestOneInput, nullptr},
#endif
};

struct RegressRow {
  const char* target;
  const char* input;  // under tests/data/regress/<target>/
};

void PrintTo(const RegressRow& row, std::ostream* os) { *os << row.target << "/" << row.input; }

const RegressRow kRows[] = {
    // Found by the fuzzers, made by tests/data/regress/make_regress_inputs.py.
    // A switch of the IIM block to UTF-8 rewrote the binary datasets of
    // records 3 and 8 as text.
    {"host_file", "iim_utf8_switch_binary_records"},
    // The date scanner's field widths (found when the date fuzzer was new).
    {"date_text", "short_second_before_zone"},
    {"date_text", "zone_hours_beyond_a_day"},
    // A TIFF's directories laid over each other, and one cut short by the
    // end of the file: the skeleton read from them must place its image
    // data or say the file cannot be written back.
    {"tiff_skeleton", "overlapping_directories"},
    {"tiff_skeleton", "directory_cut_short"},
    // One seed of each target, copied from fuzz/corpus/.
    {"change_type", "seed_27"},
    {"date_text", "seed_06"},
    {"host_file", "seed_jpeg_app13_iim_digest"},
    {"num_cast", "seed_41"},
    {"png_chunks", "legacy_itxt_7"},
    {"policy", "seed_07"},
    {"query_parser", "seed_01"},
    {"tiff_skeleton", "host_camera_dng"},
    {"webp_chunks", "unpadded_7"},
#ifdef CONCORD_FUZZ_XMP_PACKET
    {"xmp_packet", "structs"},
#endif
};

const Target* TargetNamed(const std::string& name) {
  for (const Target& target : kTargets) {
    if (name == target.name) return &target;
  }
  return nullptr;
}

class FuzzRegressTest : public ::testing::TestWithParam<RegressRow> {};

TEST_P(FuzzRegressTest, RunsCleanlyThroughItsTarget) {
  const RegressRow& row = GetParam();
  const Target* target = TargetNamed(row.target);
  ASSERT_NE(target, nullptr) << "no target " << row.target;
  const std::string path = std::string(CONCORD_REGRESS_DATA) + "/" + row.target + "/" + row.input;
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open " << path;
  const std::vector<uint8_t> input{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  // The process never touches the library, so each child starts from a
  // freshly loaded one, as a fuzzing run does.
  const concord_test::ChildEnd end = concord_test::RunInChild([&] {
    if (target->initialize != nullptr) target->initialize(nullptr, nullptr);
    return target->entry(input.data(), input.size());
  });
  EXPECT_TRUE(end.ExitedWith(0)) << path << ": " << end.Describe();
}

INSTANTIATE_TEST_SUITE_P(EveryInput, FuzzRegressTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RegressRow>& info) {
                           std::string name =
                               std::string(info.param.target) + "_" + info.param.input;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
