// SPDX-License-Identifier: MIT
// What the tool tests share: running the built concord binary (never
// through a shell) and ExifTool as the independent reader, reading the
// files back, and a fixture with a scratch directory.
#ifndef CONCORD_TESTS_HOST_TOOL_TEST_SUPPORT_H_
#define CONCORD_TESTS_HOST_TOOL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace concord_tool_test {

namespace fs = std::filesystem;

extern const char* const kTool;        // the built binary, or null
extern const char* const kSample;      // examples/sample.jpg
extern const char* const kDataDir;     // tests/data, or null
extern const char* const kCompletion;  // the generated bash completion, or null

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
  bool timed_out = false;
};

struct SpawnOptions {
  bool search_path = false;
  std::optional<std::string> input;        // fed to standard input through a pipe
  std::optional<std::string> stdout_path;  // standard output goes to this file
  // Run through setpriv as this user and group (root only).
  std::optional<unsigned> as_user;
  // A child still running after this long is killed, so a test that would
  // hang fails instead.
  int timeout_seconds = 120;
};

// Options that look the program up on the PATH.
SpawnOptions OnPath();

// Starts program with argv (program first) and the environment plus TZ=UTC,
// so that the computer's zone the policy uses is the same everywhere.
ProcessResult Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});
ProcessResult Concord(std::vector<std::string> args, const SpawnOptions& options = {});
ProcessResult ExifTool(std::vector<std::string> args);

std::vector<std::string> Lines(const std::string& text);
std::string ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const std::string& bytes);

// The bytes of a JPEG that make the picture: every segment but APPn and
// COM, and the entropy-coded scan to the end of the file.
std::string JpegImageData(const std::string& jpeg);
// The same JPEG without any APPn or COM segment: a picture with no metadata.
std::string StripMetadata(const std::string& jpeg);

// "Name : value" lines of `concord read`.
std::map<std::string, std::string> ParseRead(const std::string& out);
// "[Group] Tag : value" lines of `exiftool -G1 -s -n`, keyed "Group:Tag".
std::map<std::string, std::string> ExifToolTags(const fs::path& file);
// The warnings of `exiftool -validate`: its first line is the verdict
// ("OK", "2 Warnings"), each line after it a warning.
std::set<std::string> ValidationWarnings(const fs::path& file);
// The SourceFile of each object of `read --json`, in order.
std::vector<std::string> SourceFiles(const std::string& json);
// `concord write ARGS FILE` refused before the file is opened: exit 2
// with says in the message, for each row, and the file as it was.
struct WriteRefusal {
  std::vector<std::string> args;
  const char* says;
};
void ExpectWritesRefused(const fs::path& file, const std::vector<WriteRefusal>& rows);
// Whether an exiftool program runs here (asked once).
bool ExifToolInstalled();
// The value under name in tags (ExifToolTags' or ParseRead's), or "(none)".
std::string TagOrNone(const std::map<std::string, std::string>& tags, const std::string& name);

// Seconds since 1970 (UTC) of the date texts concord and ExifTool print:
// "2022-03-04T05:06:07+01:00", "2022:03:04 04:06:07", "20220304 050607+0100",
// "2022:03:04 05:06:07.250+01:00". A text without zone is UTC; fractions are
// dropped.
std::optional<long long> Instant(const std::string& text);

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path Copy(const fs::path& from, const std::string& name);
  fs::path Sample(const std::string& name = "sample.jpg");
  // The sample after one sync: every form in step, the digest matching.
  fs::path SyncedSample(const std::string& name = "synced.jpg");

  // Makes dir unwritable even for root: the immutable attribute where the
  // file system has one, else the permission bits.
  bool MakeReadOnly(const fs::path& dir);

  fs::path dir_;
  std::optional<fs::path> immutable_;
};

// Tests of files one of the generators in tests/data makes, case by case.
class GeneratedFileTest : public ToolTest {
 protected:
  explicit GeneratedFileTest(const char* script) : script_(script) {}
  // Skips when the tests were built without the data directory.
  void SetUp() override;

  // NAME in the scratch directory, as the script makes it for the case.
  fs::path Made(const std::string& kase, const std::string& name = "photo.jpg");
  // What `concord read` shows of file, by name.
  std::map<std::string, std::string> Read(const fs::path& file);

 private:
  const char* script_;
};

}  // namespace concord_tool_test

#endif  // CONCORD_TESTS_HOST_TOOL_TEST_SUPPORT_H_
