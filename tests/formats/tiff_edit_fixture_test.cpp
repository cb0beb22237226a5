// SPDX-License-Identifier: MIT
// The in-place editor on the maker-note fixtures (tests/data/makernote,
// written by make_makernote_fixtures.py): three IFD0 values are written
// (Copyright, a longer ImageDescription, a new Rating) into each file's
// Exif block, and the file is read again, by the editor's own walk always
// and by ExifTool when it is installed. Every tag ExifTool read before
// must read the same after, the maker note's among them, except the three
// written and tags whose value is an offset; no new warning may appear.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/disk/new_file_source.h"
#include "host/formats/jpeg_segments.h"
#include "host/formats/tiff_edit.h"
#include "tiff_edit_checks.h"

namespace {

namespace fs = std::filesystem;
using concord::disk::MemoryByteSource;
using concord::formats::kJpegExifLimit;
using concord::formats::TiffChange;
using concord::formats::TiffDirectoryId;
using concord::formats::TiffEditPlan;
using concord::formats::tiff_edit_checks::Bytes;
using concord::formats::tiff_edit_checks::ExpectSoundEdit;
using concord::formats::tiff_edit_checks::SetShort;
using concord::formats::tiff_edit_checks::SetText;

const fs::path kFixtures = fs::path(__FILE__).parent_path().parent_path() / "data" / "makernote";
const char* const kNames[] = {"olympus_absolute.jpg", "nikon_relative.jpg", "sanyo_outside.tif",
                              "printim.tif", "thumbnail.jpg"};
const std::string kCopyright = "Edited copyright, 2025";
const std::string kDescription =
    "A longer description, written by the in-place editor into the same block";

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Where a JPEG's Exif block lies: the APP1 segment whose payload starts
// with "Exif\0\0".
struct ExifSegment {
  size_t segment = 0;  // of the 0xFF
  size_t size = 0;     // of the whole segment
  size_t block = 0;    // of the TIFF header
};

bool FindExif(const Bytes& file, ExifSegment* found) {
  concord::formats::JpegLayout layout;
  std::string error;
  if (!concord::formats::ParseJpegLayout(file, &layout, &error)) return false;
  static const uint8_t kMark[] = {'E', 'x', 'i', 'f', 0, 0};
  for (const auto& s : layout.segments) {
    if (s.marker == 0xE1 && s.payload_size >= 6 &&
        std::equal(kMark, kMark + 6, file.begin() + static_cast<ptrdiff_t>(s.payload_offset))) {
      *found = {s.offset, s.size, s.payload_offset + 6};
      return true;
    }
  }
  return false;
}

// The JPEG with its Exif segment's payload replaced by "Exif\0\0" + block.
Bytes WithExifBlock(const Bytes& file, const ExifSegment& exif, const Bytes& block) {
  Bytes out(file.begin(), file.begin() + static_cast<ptrdiff_t>(exif.segment));
  const size_t length = 2 + 6 + block.size();
  out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length & 0xFF), 'E', 'x', 'i', 'f', 0, 0});
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(exif.segment + exif.size),
             file.end());
  return out;
}

std::string ExifToolPath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "exiftool";
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// "[Group] Tag : value" lines of `exiftool OPTIONS FILE`, as (Group:Tag,
// value).
std::multimap<std::string, std::string> ExifToolTags(const std::string& exiftool,
                                                     const std::string& options,
                                                     const fs::path& file) {
  std::multimap<std::string, std::string> tags;
  const std::string command = "'" + exiftool + "' " + options + " '" + file.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return tags;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t close = text.find(']');
    const size_t colon = text.find(" : ");
    if (text.empty() || text[0] != '[' || close == std::string::npos || colon == std::string::npos)
      continue;
    std::string tag = text.substr(close + 1, colon - close - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    tags.emplace(text.substr(1, close - 1) + ":" + tag, text.substr(colon + 3));
  }
  ::pclose(pipe);
  return tags;
}

// Tags that may read differently after an edit: those written, those
// whose value is an offset, and the file system's.
bool MayChange(const std::string& key) {
  static const std::set<std::string> kWritten = {"IFD0:Copyright", "IFD0:ImageDescription",
                                                 "IFD0:Rating"};
  if (kWritten.count(key) || key.rfind("System:", 0) == 0) return true;
  const std::string tag = key.substr(key.find(':') + 1);
  return tag == "GPSInfo" || tag == "PreviewImageStart" ||
         (tag.size() > 6 && tag.compare(tag.size() - 6, 6, "Offset") == 0) ||
         (tag.size() > 7 && tag.compare(tag.size() - 7, 7, "Offsets") == 0);
}

class TiffEditFixture : public testing::TestWithParam<const char*> {};

TEST_P(TiffEditFixture, KeepsTheMakerNoteAndEverythingElse) {
  const fs::path source = kFixtures / GetParam();
  const Bytes file = ReadFile(source);
  ASSERT_FALSE(file.empty()) << source << " is missing; run tests/data/make_makernote_fixtures.py";
  const bool jpeg = source.extension() == ".jpg";
  ExifSegment exif;
  if (jpeg) {
    ASSERT_TRUE(FindExif(file, &exif)) << "no Exif segment in " << source;
  }
  const size_t block_size = jpeg ? exif.size - 10 : file.size();
  const Bytes block(file.begin() + static_cast<ptrdiff_t>(exif.block),
                    file.begin() + static_cast<ptrdiff_t>(exif.block + block_size));
  const bool be = block[0] == 'M';
  const std::vector<TiffChange> changes = {SetText(TiffDirectoryId::kIfd0, 0x8298, kCopyright),
                                           SetText(TiffDirectoryId::kIfd0, 0x010E, kDescription),
                                           SetShort(TiffDirectoryId::kIfd0, 0x4746, 4, be)};

  TiffEditPlan plan;
  std::string error;
  const auto limit = jpeg ? kJpegExifLimit : concord::formats::TiffSizeLimit{};
  ASSERT_TRUE(PlanTiffEdit(MemoryByteSource(block), changes, limit, &plan, &error)) << error;
  EXPECT_EQ(plan.kept_size, block.size());  // every fixture ends in live data
  Bytes edited_block;
  ExpectSoundEdit(block, changes, plan, &edited_block);
  if (HasFatalFailure()) return;
  Bytes edited;
  if (jpeg) {
    edited = WithExifBlock(file, exif, edited_block);
  } else {
    // A TIFF file is written as a save would write it: copied from the old
    // file around the patches, the new bytes placed after it.
    const auto layout = concord::formats::TiffEditFileLayout(plan);
    const auto content = layout.Content();
    const MemoryByteSource old(file);
    const concord::disk::NewFileSource result(content, old);
    edited.resize(plan.size);
    ASSERT_TRUE(result.ReadAt(0, edited, &error)) << error;
  }

  const std::string exiftool = ExifToolPath();
  if (exiftool.empty()) GTEST_SKIP() << "exiftool is not on PATH: only the editor's walk checked";
  const fs::path dir = fs::path(testing::TempDir()) / ("tiff_edit_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path after_path = dir / GetParam();
  WriteFile(after_path, edited);
  const std::string kAll = "-a -G1 -u -n -s";
  // ExifTool's own check of the structure: odd offsets, entries out of
  // order, overlapping values.
  const std::string kValidate = "-validate -warning -a -G1 -s";
  const auto before = ExifToolTags(exiftool, kAll, source);
  const auto after = ExifToolTags(exiftool, kAll, after_path);
  const auto checked_before = ExifToolTags(exiftool, kValidate, source);
  const auto checked_after = ExifToolTags(exiftool, kValidate, after_path);
  fs::remove_all(dir);
  ASSERT_FALSE(before.empty()) << "exiftool read nothing from " << source;

  // The maker note's tags are there to compare.
  bool maker_note_or_block = false;
  for (const auto& [key, value] : before) {
    for (const char* group : {"Olympus:", "Nikon:", "Sanyo:", "PrintIM:", "IFD1:Thumbnail"})
      maker_note_or_block |= key.rfind(group, 0) == 0;
  }
  EXPECT_TRUE(maker_note_or_block) << "ExifTool found no maker note, PrintIM or thumbnail";

  for (const auto& [key, value] : before) {
    if (MayChange(key)) continue;
    const auto [first, last] = after.equal_range(key);
    bool same = false;
    for (auto it = first; it != last; ++it) same |= it->second == value;
    EXPECT_TRUE(same) << key << " read \"" << value << "\" before the edit, not after";
  }
  for (const auto& [key, value] : after) {
    if (MayChange(key)) continue;
    EXPECT_EQ(before.count(key), after.count(key)) << key << " appears anew";
  }
  const auto value_of = [&](const std::string& key) {
    const auto found = after.find(key);
    return found == after.end() ? std::string("(missing)") : found->second;
  };
  EXPECT_EQ(value_of("IFD0:Copyright"), kCopyright);
  EXPECT_EQ(value_of("IFD0:ImageDescription"), kDescription);
  EXPECT_EQ(value_of("IFD0:Rating"), "4");

  // No new warning, but the one the Rating asked for brings: ExifTool
  // counts it as a tag IFD0 does not define.
  std::multiset<std::string> warned;
  for (const auto& [key, value] : checked_before) {
    if (key == "ExifTool:Warning") warned.insert(value);
  }
  for (const auto& [key, value] : checked_after) {
    if (key != "ExifTool:Warning" || value == "[minor] Non-standard IFD0 tag 0x4746 Rating")
      continue;
    EXPECT_TRUE(warned.count(value)) << "a new warning: " << value;
  }
}

INSTANTIATE_TEST_SUITE_P(Makernote, TiffEditFixture, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
