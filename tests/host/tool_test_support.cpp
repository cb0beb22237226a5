// SPDX-License-Identifier: MIT
#include "tool_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "child_process.h"
#include "file_test_support.h"

namespace concord_tool_test {

#if defined(CONCORD_TOOL_PATH) && defined(CONCORD_SAMPLE_JPEG)
// The tool and the sample come as a pair: unless both macros are defined both pointers are null,
// so the kTool test in ToolTest::SetUp also covers the kSample that Sample copies.
const char* const kTool = CONCORD_TOOL_PATH;
const char* const kSample = CONCORD_SAMPLE_JPEG;
#else
const char* const kTool = nullptr;
const char* const kSample = nullptr;
#endif
#if defined(CONCORD_TEST_DATA_DIR)
// Set independently of kTool, which is why GeneratedFileTest::SetUp makes a second check after the
// base fixture's.
const char* const kDataDir = CONCORD_TEST_DATA_DIR;
#else
const char* const kDataDir = nullptr;
#endif
#if defined(CONCORD_TOOL_COMPLETION)
const char* const kCompletion = CONCORD_TOOL_COMPLETION;
#else
const char* const kCompletion = nullptr;
#endif

namespace {

#if defined(CONCORD_EXIFTOOL)
const std::string kExifTool = CONCORD_EXIFTOOL;
#else
// Empty means no path was configured; ExifTool() then runs the bare name "exiftool" through a PATH
// search.
const std::string kExifTool;
#endif

// Closes both ends it still holds when it goes out of scope.
struct Pipe {
  // -1 marks an end that is not held. The stdin pipe in Spawn stays like this when there is no
  // input, and closing it does nothing.
  int ends[2] = {-1, -1};
  // With O_CLOEXEC the child keeps only the copies dup2 puts on 0, 1 and 2. Otherwise it would
  // inherit the write end of its own stdin pipe and never see end of file there.
  bool Open() { return pipe2(ends, O_CLOEXEC) == 0; }
  void Close(int which) {
    if (ends[which] >= 0) close(ends[which]);
    // Forgetting the number keeps the destructor from closing it again after the system may have
    // given it to another file.
    ends[which] = -1;
  }
  ~Pipe() {
    Close(0);
    Close(1);
  }
};

}  // namespace

SpawnOptions OnPath() {
  SpawnOptions options;
  options.search_path = true;
  return options;
}

// Wires up the child's three standard streams, starts it, feeds the input, collects both outputs
// up to the deadline and then reaps it. A pipe or start failure is recorded as a test failure and
// returns the default result, whose status of -1 no exit code can equal.
ProcessResult Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  ProcessResult run;
  Pipe out, err, in;
  if (!out.Open() || !err.Open() || (options.input && !in.Open())) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdout_path) {
    // The child's output goes straight to the file, so run.out stays empty in this case.
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path->c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err.ends[1], 2);
  if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, in.ends[0], 0);
  } else {
    // A child that reads standard input gets end of file at once instead of sharing the test
    // runner's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }

  std::vector<std::string> env_strings = child_process::UtcEnvironment();
  std::vector<char*> envp = child_process::Pointers(env_strings);
  std::vector<std::string> args = argv;
  bool search_path = options.search_path;
  if (options.as_user) {
    const std::string id = std::to_string(*options.as_user);
    // User 1000 turns {tool, read} into setpriv --reuid=1000 --regid=1000 --clear-groups -- tool
    // read. The "--" ends setpriv's own options, so those of the command pass through untouched.
    args.insert(args.begin(),
                {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
    // setpriv is given as a bare name, so the PATH is needed even if the caller did not ask for
    // it.
    search_path = true;
  }
  // Taken only after the insertion above, which moves the strings; args and env_strings must both
  // stay alive until the spawn call returns.
  std::vector<char*> argp = child_process::Pointers(args);

  pid_t pid = 0;
  const int spawned = search_path
                          ? posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data())
                          : posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copies of the write ends: while it holds one, reading that pipe never
  // reaches end of file, even after the child has exited.
  out.Close(1);
  err.Close(1);
  in.Close(0);
  // posix_spawn returns the error number rather than setting errno, so the message is made from
  // the return value.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(spawned);
    return run;
  }
  // A small input fits in the pipe: written whole before the output is read.
  if (options.input) {
    const std::string& text = *options.input;
    size_t done = 0;
    // write may take only part of the text, hence the running offset. An interrupted call is
    // repeated; any other error ends the feeding, and the child's own result decides the test.
    while (done < text.size()) {
      const ssize_t wrote = write(in.ends[1], text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    // This is the child's end of file. It has to come before the output is read, or a child that
    // reads all its input first would wait until the deadline.
    in.Close(1);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  // -1 stands for standard output when it goes to a file and there is no pipe to read.
  if (!child_process::ReadOutput(options.stdout_path ? -1 : out.ends[0], err.ends[0], &run.out,
                                 &run.err, deadline)) {
    run.timed_out = true;
    kill(pid, SIGKILL);
  }
  int wait_status = 0;
  // Runs after a kill too, so that no dead child is left unreaped.
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // A timeout gives -1 even if the child managed to exit normally just before the kill; so does
  // death by a signal.
  run.status = WIFEXITED(wait_status) && !run.timed_out ? WEXITSTATUS(wait_status) : -1;
  return run;
}

// args leaves out the program name. kTool must not be null here, which the skip in ToolTest::SetUp
// ensures for tests on that fixture.
ProcessResult Concord(std::vector<std::string> args, const SpawnOptions& options) {
  args.insert(args.begin(), kTool);
  return Spawn(args, options);
}

ProcessResult ExifTool(std::vector<std::string> args) {
  args.insert(args.begin(), kExifTool.empty() ? std::string("exiftool") : kExifTool);
  return Spawn(args, kExifTool.empty() ? OnPath() : SpawnOptions());
}

// A final newline adds no empty line, but empty lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file that cannot be opened reads as an empty string, without a test failure.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a JPEG that make the picture: every segment but APPn and
// COM, and the entropy-coded scan to the end of the file.
std::string JpegImageData(const std::string& jpeg) {
  const std::vector<uint8_t> image =
      file_test::JpegImageBytes(std::vector<uint8_t>(jpeg.begin(), jpeg.end()));
  return std::string(image.begin(), image.end());
}

// The same JPEG without any APPn or COM segment: a picture with no metadata.
std::string StripMetadata(const std::string& jpeg) {
  // The first two bytes are the start-of-image marker, put back in front of the segments
  // JpegImageData returns.
  return jpeg.substr(0, 2) + JpegImageData(jpeg);
}

// "Name : value" lines of `concord read`.
std::map<std::string, std::string> ParseRead(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const std::string& line : Lines(out)) {
    // Splits at the first ": ", so a value may contain another one. "City   : Lyon" becomes "City"
    // and "Lyon" once the padding is trimmed; a name that appears twice keeps its last value.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    values[name] = line.substr(colon + 2);
  }
  return values;
}

// "[Group] Tag : value" lines of `exiftool -G1 -s -n`, keyed "Group:Tag".
std::set<std::string> ValidationWarnings(const fs::path& file) {
  const ProcessResult run = ExifTool({"-validate", "-warning", "-a", "-s3", file.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  // Drops the verdict line, leaving only warnings; the set then merges repeated ones.
  if (!lines.empty()) lines.erase(lines.begin());
  return {lines.begin(), lines.end()};
}

std::vector<std::string> SourceFiles(const std::string& json) {
  std::vector<std::string> files;
  const std::string key = "\"SourceFile\": \"";
  for (const std::string& line : Lines(json)) {
    const size_t at = line.find(key);
    if (at == std::string::npos) continue;
    // The value runs up to the last quote on the line, which leaves out a trailing comma. This
    // relies on one entry per line, and JSON escapes are not decoded.
    const size_t end = line.rfind('"');
    files.push_back(line.substr(at + key.size(), end - at - key.size()));
  }
  return files;
}

void ExpectWritesRefused(const fs::path& file, const std::vector<WriteRefusal>& rows) {
  const std::string bytes = ReadBytes(file);
  for (const WriteRefusal& row : rows) {
    std::vector<std::string> args = {"write"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back(file.string());
    const ProcessResult run = Concord(args);
    // The last argument labels a failure, so each row needs at least one.
    EXPECT_EQ(run.status, 2) << row.args.back();
    EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
  }
  // Compared once after all rows, so a change made by any of them fails the test.
  EXPECT_EQ(ReadBytes(file), bytes);
}

bool ExifToolInstalled() {
  static const bool installed = ExifTool({"-ver"}).status == 0;
  return installed;
}

std::string TagOrNone(const std::map<std::string, std::string>& tags, const std::string& name) {
  const auto it = tags.find(name);
  return it == tags.end() ? std::string("(none)") : it->second;
}

std::map<std::string, std::string> ExifToolTags(const fs::path& file) {
  const ProcessResult run =
      ExifTool({"-G1", "-s", "-n", "-a", "-charset", "iptc=UTF8", file.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> tags;
  for (const std::string& line : Lines(run.out)) {
    const size_t close = line.find(']');
    const size_t colon = line.find(": ");
    // Skips lines that are not tag output, such as messages without a leading group in brackets.
    if (line.empty() || line[0] != '[' || close == std::string::npos ||
        colon == std::string::npos) {
      continue;
    }
    std::string tag = line.substr(close + 1, colon - close - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    // For a blank tag find_last_not_of returns npos, and adding 1 wraps to 0, so the result is
    // simply empty.
    tag.erase(tag.find_last_not_of(' ') + 1);
    tags[line.substr(1, close - 1) + ":" + tag] = line.substr(colon + 2);
  }
  return tags;
}

// Seconds since 1970 (UTC) of the date texts concord and ExifTool print:
// "2022-03-04T05:06:07+01:00", "2022:03:04 04:06:07", "20220304 050607+0100",
// "2022:03:04 05:06:07.250+01:00". A text without zone is UTC; fractions are
// dropped.
std::optional<long long> Instant(const std::string& text) {
  // Every form has its date in the first 11 characters; a sign after them
  // starts the zone.
  const size_t sign_at = text.find_first_of("+-", 11);
  std::string clock = text.substr(0, sign_at);
  clock = clock.substr(0, clock.find('.'));
  std::string digits;
  for (const char c : clock) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  // Needs exactly YYYYMMDDhhmmss; a date alone has 8 digits and gives nullopt.
  if (digits.size() != 14) return std::nullopt;
  long long zone = 0;
  if (sign_at != std::string::npos) {
    std::string z;
    for (const char c : text.substr(sign_at)) {
      if (c >= '0' && c <= '9') z.push_back(c);
    }
    // The zone must have hours and minutes: "+01:00" and "+0100" pass, "+01" gives nullopt.
    if (z.size() != 4) return std::nullopt;
    zone = (text[sign_at] == '-' ? -1 : 1) *
           (std::stoi(z.substr(0, 2)) * 3600LL + std::stoi(z.substr(2, 2)) * 60LL);
  }
  auto number = [&](size_t at, size_t n) { return std::stoi(digits.substr(at, n)); };
  const int y = number(0, 4), m = number(4, 2), d = number(6, 2);
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  const int yy = y - (m <= 2);
  const int era = yy / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // A 400-year era has 146097 days, and 719468 moves day 0 from 1 March of year 0 to 1 January
  // 1970. For 2022-03-04 era is 5, yoe 22 and doy 3: 730485 + 8030 + 5 - 0 + 3 - 719468 = 19055.
  const long long days = era * 146097LL + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  // A zone east of UTC is ahead, so it is subtracted: 05:06:07+01:00 on day 19055 gives 1646352000
  // + 18367 - 3600 = 1646366767.
  return days * 86400 + number(8, 2) * 3600LL + number(10, 2) * 60LL + number(12, 2) - zone;
}

void ToolTest::SetUp() {
  if (kTool == nullptr) GTEST_SKIP() << "built without the concord tool";
  // mkdtemp writes the final name into this buffer, so it must be a writable array.
  char pattern[] = "/tmp/concord-tool-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
}

void ToolTest::TearDown() {
  // Comes first because an immutable directory refuses both the permission changes and the removal
  // below.
  if (immutable_) Spawn({"chattr", "-i", immutable_->string()}, OnPath());
  // Empty when SetUp skipped or could not make the directory, so there is nothing to remove.
  if (dir_.empty()) return;
  // Tests take permissions away from directories inside; give them back so
  // that everything can be removed.
  std::error_code ignored;
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(
           dir_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a directory only on the next increment, so the permissions given here
    // arrive in time. is_directory follows links; without the second test the mode of a link's
    // target, perhaps outside dir_, would change.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(dir_, ignored);
}

void GeneratedFileTest::SetUp() {
  ToolTest::SetUp();
  // A skip in the base SetUp returns only from that function, so it has to be checked here.
  if (IsSkipped()) return;
  if (kDataDir == nullptr) GTEST_SKIP() << "built without the test data directory";
}

fs::path GeneratedFileTest::Made(const std::string& kase, const std::string& name) {
  const fs::path file = dir_ / name;
  const ProcessResult made =
      Spawn({"python3", (fs::path(kDataDir) / script_).string(), kase, file.string()}, OnPath());
  // The path is returned even if the script fails; the failure is recorded with the script's error
  // output.
  EXPECT_EQ(made.status, 0) << made.err;
  return file;
}

std::map<std::string, std::string> GeneratedFileTest::Read(const fs::path& file) {
  // The exit status is not checked, so a failed read shows up as missing names.
  return ParseRead(Concord({"read", file.string()}).out);
}

fs::path ToolTest::Copy(const fs::path& from, const std::string& name) {
  const fs::path to = dir_ / name;
  // name may contain directories, as in "tree/sub/b.jpg".
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  return to;
}

fs::path ToolTest::Sample(const std::string& name) { return Copy(kSample, name); }

fs::path ToolTest::SyncedSample(const std::string& name) {
  const fs::path file = Sample(name);
  const ProcessResult sync = Concord({"sync", file.string()});
  EXPECT_EQ(sync.status, 0) << sync.err;
  return file;
}

bool ToolTest::MakeReadOnly(const fs::path& dir) {
  // Root ignores permission bits, hence the immutable attribute. False means dir is still
  // writable. immutable_ holds one path, so TearDown can release only the last directory made
  // immutable.
  if (geteuid() == 0) {
    if (Spawn({"chattr", "+i", dir.string()}, OnPath()).status != 0) return false;
    immutable_ = dir;
    return true;
  }
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  return true;
}

}  // namespace concord_tool_test
