// SPDX-License-Identifier: MIT
// The generated segment fixtures (tests/data/make_jpeg_segment_fixtures.py)
// rewritten with a grown Exif block and a new XMP packet, the new file
// written from the layout of copies and patches: every other segment is
// byte for byte where it was, and an independent reader, when it is on
// PATH, finds the MPF images and the AFCP data as before, with no new
// warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/disk/new_file_source.h"
#include "host/formats/jpeg_rewrite.h"
#include "host/formats/mpf_index.h"
#include "jpeg_rewrite_test_bytes.h"

namespace concord::formats {
namespace {

using namespace testing_bytes;

std::filesystem::path FixturePath(const char* name) {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "segments" / name;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ExifToolOnPath() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  for (size_t begin = 0; begin <= dirs.size();) {
    size_t end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(begin, end - begin) + "/exiftool";
    if (end > begin && access(candidate.c_str(), X_OK) == 0) return true;
    begin = end + 1;
  }
  return false;
}

// What a command prints on its standard output.
Bytes CommandOutput(const std::string& command) {
  Bytes out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.insert(out.end(), buffer, buffer + got);
  pclose(pipe);
  return out;
}

// ExifTool's listing, one "[group] tag : value" line each, the groups and
// tags that a rewrite changes left out: the file system's, the XMP rating
// the new packet changes, and the MPF image's place in the file (checked
// on its own).
struct Listing {
  std::vector<std::string> kept;
  std::string rating;
  std::vector<uint64_t> mp_image_starts;
  std::vector<std::string> warnings;
};

Listing ExifToolListing(const std::filesystem::path& file) {
  const Bytes out = CommandOutput("exiftool -a -G1 -u -n -s -validate -warning -All '" +
                                  file.string() + "' 2>&1");
  Listing listing;
  size_t begin = 0;
  const std::string text(out.begin(), out.end());
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    const size_t colon = line.find(" : ");
    std::string key = line.substr(0, colon);
    // "[Group]   Tag  " to "[Group] Tag".
    std::string compact;
    for (char c : key) {
      if (c == ' ' && (compact.empty() || compact.back() == ' ' || compact.back() == ']')) {
        if (!compact.empty() && compact.back() == ']') compact += ' ';
        continue;
      }
      compact += c;
    }
    while (!compact.empty() && compact.back() == ' ') compact.pop_back();
    const std::string value = colon == std::string::npos ? "" : line.substr(colon + 3);
    if (compact.rfind("[System]", 0) == 0) continue;
    if (compact.find("] Warning") != std::string::npos) listing.warnings.push_back(value);
    if (compact == "[XMP-xmp] Rating") {
      listing.rating = value;
      continue;
    }
    if (compact.find("] MPImageStart") != std::string::npos) {
      listing.mp_image_starts.push_back(std::stoull(value));
      continue;
    }
    listing.kept.push_back(compact + " : " + value);
  }
  return listing;
}

struct FixtureCase {
  const char* name;
  bool has_mpf;
  bool has_afcp;
};

void PrintTo(const FixtureCase& test, std::ostream* out) { *out << test.name; }

class SegmentFixture : public ::testing::TestWithParam<FixtureCase> {};

bool IsEdited(const Bytes& segment) {
  const auto starts = [&](std::string_view signature) {
    return segment.size() >= 4 + signature.size() && segment[1] == 0xE1 &&
           std::memcmp(segment.data() + 4, signature.data(), signature.size()) == 0;
  };
  return starts(std::string_view("Exif\0\0", 6)) ||
         starts(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29));
}

TEST_P(SegmentFixture, RewrittenFileReadsAsBefore) {
  const FixtureCase& test = GetParam();
  const std::filesystem::path path = FixturePath(test.name);
  const Bytes old = ReadFile(path);
  ASSERT_FALSE(old.empty()) << "missing fixture " << path;
  const JpegHead head = ReadHead(old);
  ASSERT_FALSE(head.bytes.empty());

  // A grown Exif block (the old one with room after it) and a new packet
  // (another rating, more padding).
  const std::vector<std::span<const uint8_t>> packets = XmpPackets(head);
  ASSERT_EQ(packets.size(), 1u);
  std::string packet(packets[0].begin(), packets[0].end());
  const size_t rating = packet.find("xmp:Rating=\"");
  ASSERT_NE(rating, std::string::npos);
  packet[rating + 12] = '1';
  packet.insert(packet.find("<?xpacket end"), std::string(1500, ' ') + "\n");
  const Bytes xmp(packet.begin(), packet.end());
  Bytes exif;
  for (const Bytes& segment : SegmentBytes(head)) {
    if (IsEdited(segment) && segment[4] == 'E') exif.assign(segment.begin() + 10, segment.end());
  }
  ASSERT_FALSE(exif.empty());
  exif.resize(exif.size() + 2000, 0);
  JpegHeadEdits edits;
  edits.exif = JpegPayloadEdit::Replace(exif);
  edits.xmp = JpegPayloadEdit::Replace(xmp);

  RecordingSource source(old);
  disk::NewFileLayout layout;
  std::vector<std::string> problems;
  std::string error;
  ASSERT_TRUE(RewriteJpegFile(source, head, edits, &layout, &problems, &error)) << error;
  EXPECT_TRUE(problems.empty()) << problems.front();
  // The scan and what follows it were not read, but for the AFCP trailer
  // and the last bytes before each trailer, where trailers are told apart.
  const Bytes afcp = Text("AXS!");
  const size_t unread_end =
      std::search(old.begin(), old.end(), afcp.begin(), afcp.end()) - old.begin() - 64;
  EXPECT_FALSE(source.Touched(head.bytes.size(), unread_end));

  const disk::NewFileContent content = layout.Content();
  disk::MemoryByteSource old_source(old);
  disk::NewFileSource new_source(content, old_source);
  Bytes written(content.size);
  ASSERT_TRUE(new_source.ReadAt(0, written, &error)) << error;
  const JpegHead new_head = ReadHead(written);
  ASSERT_FALSE(new_head.bytes.empty());

  // Every segment but the two replaced: the same bytes in the same order;
  // an MPF index differs at most in one 4-byte offset.
  std::vector<Bytes> before;
  std::vector<Bytes> after;
  for (const Bytes& segment : SegmentBytes(head)) {
    if (!IsEdited(segment)) before.push_back(segment);
  }
  for (const Bytes& segment : SegmentBytes(new_head)) {
    if (!IsEdited(segment)) after.push_back(segment);
  }
  ASSERT_EQ(before.size(), after.size());
  bool mpf_moved = false;
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    ASSERT_EQ(before[i].size(), after[i].size());
    std::vector<size_t> differ;
    for (size_t j = 0; j < before[i].size(); ++j) {
      if (before[i][j] != after[i][j]) differ.push_back(j);
    }
    const bool mpf = before[i][1] == 0xE2 && std::memcmp(before[i].data() + 4, "MPF", 4) == 0;
    if (!mpf) {
      EXPECT_TRUE(differ.empty());
    } else if (!differ.empty()) {
      mpf_moved = true;
      EXPECT_LT(differ.back() - differ.front(), 4u);
    }
  }
  EXPECT_EQ(mpf_moved, test.has_mpf);
  // After the head: the old bytes, but for the AFCP offsets.
  const Bytes old_tail(old.begin() + static_cast<ptrdiff_t>(head.bytes.size()), old.end());
  const Bytes new_tail(written.begin() + static_cast<ptrdiff_t>(new_head.bytes.size()),
                       written.end());
  EXPECT_EQ(old_tail != new_tail, test.has_afcp);
  EXPECT_EQ(!content.placed.empty(), test.has_afcp);

  if (!ExifToolOnPath()) GTEST_SKIP() << "exiftool is not on PATH: not read back by it";
  const std::filesystem::path out_path =
      std::filesystem::path(::testing::TempDir()) /
      ("rewritten_" + std::to_string(::getpid()) + "_" + test.name);
  {
    std::ofstream out(out_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(written.data()),
              static_cast<std::streamsize>(written.size()));
  }
  const Listing old_listing = ExifToolListing(path);
  const Listing new_listing = ExifToolListing(out_path);
  EXPECT_TRUE(old_listing.warnings.empty());
  EXPECT_TRUE(new_listing.warnings.empty()) << new_listing.warnings.front();
  EXPECT_EQ(new_listing.kept, old_listing.kept);
  EXPECT_EQ(new_listing.rating, "1");
  const int64_t shift = static_cast<int64_t>(new_head.bytes.size() - head.bytes.size());
  ASSERT_EQ(new_listing.mp_image_starts.size(), old_listing.mp_image_starts.size());
  EXPECT_EQ(old_listing.mp_image_starts.size(), test.has_mpf ? 2u : 0u);
  for (size_t i = 0; i < old_listing.mp_image_starts.size(); ++i) {
    const uint64_t start = old_listing.mp_image_starts[i];
    EXPECT_EQ(new_listing.mp_image_starts[i], start == 0 ? 0 : start + shift);
  }
  // The images and data found through the offsets, byte for byte.
  for (const char* tag : {"-PreviewImage", "-AFCP:ThumbnailImage", "-AFCP:Text"}) {
    SCOPED_TRACE(tag);
    const Bytes old_value =
        CommandOutput(std::string("exiftool -b ") + tag + " '" + path.string() + "' 2>/dev/null");
    const Bytes new_value = CommandOutput(std::string("exiftool -b ") + tag + " '" +
                                          out_path.string() + "' 2>/dev/null");
    EXPECT_EQ(new_value, old_value);
    EXPECT_EQ(!old_value.empty(),
              std::string(tag) == "-PreviewImage" ? test.has_mpf : test.has_afcp);
  }
  std::filesystem::remove(out_path);
}

INSTANTIATE_TEST_SUITE_P(Files, SegmentFixture,
                         ::testing::Values(FixtureCase{"mpf.jpg", true, false},
                                           FixtureCase{"afcp.jpg", false, true}),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           const std::string name = info.param.name;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace concord::formats
