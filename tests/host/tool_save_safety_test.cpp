// SPDX-License-Identifier: MIT
// The concord command's file safety, as a user meets it: two writers of one
// file that both keep their change, a file size limit that fails the write
// cleanly, a file named twice that is processed once, what check reports
// and the next write cleans up after an interrupted save, duplicate IPTC
// resources and a digest without IPTC data, memory that does not grow with
// the image, and a batch killed at random moments that leaves every file
// whole, old or new.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "file_test_support.h"
#include "host/disk/temp_files.h"
#include "store_test_support.h"

namespace store_test {
namespace {

using file_test::RunResult;
using file_test::RunTool;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

class ToolSaveSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_test::HaveTool()) GTEST_SKIP() << "built without the concord tool";
  }
  ScratchDir dir_;
};

std::u16string XmpText(const std::string& file, const std::u16string& property) {
  concord::store::ExivStorePtr store = Open(file);
  if (!store) return u"(cannot open)";
  TestPath path = XmpPath(store->GetFormatCode(), kXmpSimple, property);
  auto value = concord::store::HostVariant::Create();
  return store->GetValue(&path, value.get()) == 0 ? value->AsText() : u"(none)";
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// Two writers started together on one file: each waits its turn, so both
// changes are in the file. CONCORD_WRITER_PAIRS sets how many pairs run
// (the figure for 200 is measured by hand).
TEST_F(ToolSaveSafety, TwoWritersOfOneFileBothKeepTheirChange) {
  const int pairs = EnvironmentNumber("CONCORD_WRITER_PAIRS", 20);
  int lost = 0;
  for (int i = 0; i < pairs; ++i) {
    const std::string file = dir_.Copy("host_full.jpg", "pair" + std::to_string(i) + ".jpg");
    const pid_t rating = file_test::StartTool({"write", "Rating=1", file});
    const pid_t city = file_test::StartTool({"write", "City=Xanadu", file});
    EXPECT_EQ(file_test::WaitFor(rating), 0);
    EXPECT_EQ(file_test::WaitFor(city), 0);
    lost += XmpText(file, u"xmp:Rating") != u"1";
    lost += XmpText(file, u"photoshop:City") != u"Xanadu";
  }
  EXPECT_EQ(lost, 0) << "changes lost in " << pairs << " pairs";
}

// Two runs over the same files in opposite orders: each holds the files of
// its batch locked until their new content is in place, and lets them go
// before it waits for one the other holds, so neither waits forever and
// both changes reach every file.
TEST_F(ToolSaveSafety, RunsInOppositeOrdersBothFinishAndKeepTheirChanges) {
  std::vector<std::string> files;
  for (int i = 0; i < 24; ++i)
    files.push_back(dir_.Copy("host_full.jpg", "f" + std::to_string(100 + i) + ".jpg"));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string rating = std::to_string(1 + round);
    const std::string city = "City" + std::to_string(round);
    std::vector<std::string> forward = {"write", "--jobs", "1", "Rating=" + rating};
    std::vector<std::string> backward = {"write", "--jobs", "1", "City=" + city};
    forward.insert(forward.end(), files.begin(), files.end());
    backward.insert(backward.end(), files.rbegin(), files.rend());
    const pid_t first = file_test::StartTool(forward);
    const pid_t second = file_test::StartTool(backward);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool hung = false;
    for (const pid_t pid : {first, second}) {
      int status = 0;
      while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          hung = true;
          kill(pid, SIGKILL);
          waitpid(pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(hung || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    }
    ASSERT_FALSE(hung) << "the two runs waited for each other";
    int lost = 0;
    for (const std::string& file : files) {
      lost += XmpText(file, u"xmp:Rating") != Utf16(rating);
      lost += XmpText(file, u"photoshop:City") != Utf16(city);
    }
    EXPECT_EQ(lost, 0) << "changes lost";
  }
}

// The processes that any thread of pid started, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream list(task.path() / "children");
    for (pid_t child = 0; list >> child;) children.push_back(child);
  }
  return children;
}

// A worker process killed while its batch holds several files: every file
// is reported once, written or not processed (every one the worker held,
// for its end), and each file not processed is as it was.
TEST_F(ToolSaveSafety, AWorkerKilledMidBatchFailsEveryFileItHeldAndNoOther) {
  std::vector<std::string> names;
  std::map<std::string, std::vector<uint8_t>> before;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "k" + std::to_string(1000 + i) + ".jpg";
    before[name] = ReadFile(dir_.Copy("host_full.jpg", name));
    names.push_back(name);
  }
  RunResult run;
  std::atomic<bool> done{false};
  std::thread runner([&] {
    run = RunTool({"write", "--jobs", "2", "Rating=4", dir_.path()});
    done = true;
  });
  bool killed = false;
  while (!killed && !done) {
    for (const pid_t tool : ChildrenOf(getpid())) {
      const std::vector<pid_t> workers = ChildrenOf(tool);
      if (workers.empty()) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      killed = kill(workers.front(), SIGKILL) == 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  runner.join();
  if (!killed) GTEST_SKIP() << "the run ended before a worker could be killed";
  size_t not_processed = 0;
  for (const std::string& name : names) {
    const std::string file = dir_.path() + "/" + name;
    const size_t written = Count(run.out, file + ": written");
    // The other worker takes every file the killed one had not claimed.
    const size_t failed =
        Count(run.err, file + ": not processed: its worker process was ended by signal 9");
    EXPECT_EQ(written + failed, 1u) << name << "\n" << run.err;
    not_processed += failed;
    if (failed == 1) {
      EXPECT_EQ(ReadFile(file), before[name]) << name;
    }
    if (written == 1) {
      EXPECT_EQ(XmpText(file, u"xmp:Rating"), u"4") << name;
    }
  }
  EXPECT_EQ(run.status, not_processed > 0 ? 1 : 0) << run.err;
  RecordProperty("files_not_processed", static_cast<int>(not_processed));
}

// A batch holds two descriptors for each file it has staged: under a low
// limit on open files it holds fewer files, and every file is written.
TEST_F(ToolSaveSafety, ALowLimitOnOpenFilesMakesSmallerBatches) {
  std::vector<std::string> files;
  for (int i = 0; i < 100; ++i)
    files.push_back(dir_.Copy("host_full.jpg", "d" + std::to_string(100 + i) + ".jpg"));
  file_test::RunOptions limited;
  limited.limits = {{RLIMIT_NOFILE, 80}};
  const RunResult run = RunTool({"write", "--jobs", "1", "Rating=2", dir_.path()}, limited);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& file : files) EXPECT_EQ(XmpText(file, u"xmp:Rating"), u"2") << file;
}

// Past the file size limit the write fails like any other, instead of the
// signal killing the process and leaving its temporary file.
TEST_F(ToolSaveSafety, AFileSizeLimitFailsTheWriteCleanly) {
  const std::string file = dir_.Copy("host_camera.jpg");
  const std::vector<uint8_t> original = ReadFile(file);
  file_test::RunOptions limited;
  limited.limits = {{RLIMIT_FSIZE, 4096}};
  const RunResult run = RunTool({"write", "City=Paris", file}, limited);
  EXPECT_EQ(run.signal, 0) << "ended by a signal";
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(file), original);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"host_camera.jpg"});
}

TEST_F(ToolSaveSafety, AFileReachedTwiceIsProcessedOnce) {
  const std::string file = dir_.Copy("host_full.jpg", "f.jpg");
  const std::string link = dir_.path() + "/l.jpg";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  const RunResult write = RunTool({"write", "--jobs", "2", "Rating=4", file, link, file});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(Count(write.out, ": written"), 1u) << write.out;
  const RunResult read = RunTool({"read", "--json", link, file, dir_.path()});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(Count(read.out, "\"SourceFile\""), 1u) << read.out;
}

// check lists what an interrupted save left; the next write removes what
// is useless and says where a complete new copy is.
TEST_F(ToolSaveSafety, LeftoversAreListedByCheckAndCleanedByTheNextWrite) {
  const std::string file = dir_.Copy("host_full.jpg", "f.jpg");
  const std::string gone = std::to_string(file_test::GonePid());
  const std::string partial = dir_.path() + "/.f.jpg.concord-" + gone + "-abc123";
  const std::string complete = dir_.path() + "/.f.jpg.concord-new-" + gone + "-abc123";
  WriteFile(partial, {1, 2, 3});
  WriteFile(complete, {4, 5, 6});
  const RunResult check = RunTool({"check", file});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(partial + " left by an interrupted save"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find(complete + " left by an interrupted save"), std::string::npos);
  const RunResult write = RunTool({"write", "Rating=2", file});
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_NE(write.err.find("warning: an interrupted save of"), std::string::npos) << write.err;
  EXPECT_NE(access(partial.c_str(), F_OK), 0) << "the partial file is removed";
  EXPECT_EQ(access(complete.c_str(), F_OK), 0) << "the complete copy is kept";
}

TEST_F(ToolSaveSafety, DuplicateIptcResourcesAreReportedAndFolded) {
  const std::vector<uint8_t> original = ReadFile(FixturePath("host_camera.jpg"));
  const std::vector<uint8_t> stale = file_test::IimDatasets({{90, "Old"}});
  const std::string file = dir_.path() + "/twice.jpg";
  WriteFile(file,
            file_test::InsertBefore(
                original, 3,
                file_test::MakeSegment(0xED, file_test::PhotoshopPayload({{0x0404, stale}}))));
  const RunResult before = RunTool({"check", file});
  EXPECT_EQ(before.status, 1);
  EXPECT_NE(before.out.find("duplicate IPTC resources"), std::string::npos) << before.out;
  const RunResult sync = RunTool({"sync", file});
  EXPECT_EQ(sync.status, 0) << sync.err;
  EXPECT_NE(sync.out.find("duplicate IPTC resources folded into one"), std::string::npos)
      << sync.out;
  const RunResult after = RunTool({"check", file});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_EQ(after.out.find("duplicate"), std::string::npos) << after.out;
}

TEST_F(ToolSaveSafety, SyncDropsADigestWithoutIptcData) {
  const std::string file = dir_.path() + "/orphan.jpg";
  WriteFile(file, file_test::InsertBefore(
                      ReadFile(FixturePath("host_bare.jpg")), 1,
                      file_test::MakeSegment(0xED, file_test::PhotoshopPayload(
                                                       {{0x0425, std::vector<uint8_t>(16, 7)}}))));
  const RunResult before = RunTool({"check", file});
  EXPECT_EQ(before.status, 1);
  EXPECT_NE(before.out.find("a digest is stored but the file has no IPTC data"), std::string::npos)
      << before.out;
  const RunResult sync = RunTool({"sync", file});
  EXPECT_EQ(sync.status, 0) << sync.err;
  EXPECT_NE(sync.out.find("the IPTC digest without IPTC data removed"), std::string::npos)
      << sync.out;
  const RunResult after = RunTool({"check", file});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_NE(after.out.find("IPTC digest none"), std::string::npos) << after.out;
}

// A 300 MB TIFF of 100 strips, all of them a hole: it takes no disk.
void WriteSparseTiff(const std::string& path, uint32_t strip_size, uint32_t strips) {
  std::vector<uint8_t> head;
  const auto u16 = [&](uint32_t v) {
    head.push_back(static_cast<uint8_t>(v));
    head.push_back(static_cast<uint8_t>(v >> 8));
  };
  const auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const uint32_t width = 10000;
  const uint32_t rows = strip_size / width;
  const uint32_t arrays = 8 + 2 + 12 * 9 + 4;
  const uint32_t data = 4096;
  head = {'I', 'I', 42, 0};
  u32(8);
  u16(9);
  const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    u32(value);
  };
  entry(0x0100, 4, 1, width);
  entry(0x0101, 4, 1, rows * strips);
  entry(0x0102, 3, 1, 8);
  entry(0x0103, 3, 1, 1);
  entry(0x0106, 3, 1, 1);
  entry(0x0111, 4, strips, arrays);
  entry(0x0115, 3, 1, 1);
  entry(0x0116, 4, 1, rows);
  entry(0x0117, 4, strips, arrays + 4 * strips);
  u32(0);
  for (uint32_t i = 0; i < strips; ++i) u32(data + i * strip_size);
  for (uint32_t i = 0; i < strips; ++i) u32(strip_size);
  WriteFile(path, head);
  ASSERT_EQ(truncate(path.c_str(), data + off_t{strip_size} * strips), 0);
}

void PutAt(int fd, const std::vector<uint8_t>& bytes, off_t at) {
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
}

std::vector<uint8_t> BigEndian(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// The PNG fixture with 300 IDAT chunks of 1 MiB of zeros (holes, their CRCs
// right) before its own image data: the walk meets them all.
void WriteSparsePng(const std::string& path) {
  const std::vector<uint8_t> fixture = ReadFile(FormatFixturePath("full.png"));
  const std::string text(fixture.begin(), fixture.end());
  const size_t idat = text.find("IDAT") - 4;
  std::vector<uint8_t> head(fixture.begin(), fixture.begin() + static_cast<ptrdiff_t>(idat));
  WriteFile(path, head);
  constexpr uint32_t kLength = 1 << 20;
  const std::vector<uint8_t> zeros(kLength);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>("IDAT"), 4);
  crc = crc32(crc, zeros.data(), kLength);
  std::vector<uint8_t> header = BigEndian(kLength);
  header.insert(header.end(), {'I', 'D', 'A', 'T'});
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  off_t at = static_cast<off_t>(idat);
  for (int i = 0; i < 300; ++i) {
    PutAt(fd, header, at);
    PutAt(fd, BigEndian(static_cast<uint32_t>(crc)), at + 8 + kLength);
    at += 12 + kLength;
  }
  PutAt(fd, std::vector<uint8_t>(fixture.begin() + static_cast<ptrdiff_t>(idat), fixture.end()),
        at);
  close(fd);
}

// The simple WebP fixture's lossless image padded to 300 MB with a hole: a
// write must give it a VP8X chunk, and its metadata goes after the image.
void WriteSparseWebp(const std::string& path) {
  const std::vector<uint8_t> fixture = ReadFile(FormatFixturePath("bare.webp"));
  constexpr uint32_t kLength = 300000000;
  std::vector<uint8_t> head = fixture;
  const auto put_le = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put_le(4, 4 + 8 + kLength);  // the RIFF: "WEBP", then the one chunk
  put_le(16, kLength);
  WriteFile(path, head);
  ASSERT_EQ(truncate(path.c_str(), 20 + off_t{kLength}), 0);
}

// Whatever the image's size, no command needs more than 64 MiB of address
// space beyond the metadata: the image data is neither read nor copied
// through the process, in any format written in place, nor when the file
// is only read for a sidecar. (Sanitizers reserve far more address space,
// so this runs in the plain build only.)
TEST_F(ToolSaveSafety, MemoryDoesNotGrowWithTheImage) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve address space of their own";
  const std::string tiff = dir_.path() + "/big.tif";
  WriteSparseTiff(tiff, 3000000, 100);
  // The camera JPEG's head, then a 300 MB scan that is a hole.
  const std::vector<uint8_t> camera = ReadFile(FixturePath("host_camera.jpg"));
  const std::vector<file_test::Segment> segments = file_test::JpegSegments(camera);
  std::vector<uint8_t> head(camera.begin(),
                            camera.begin() + segments.back().offset + segments.back().size);
  const std::vector<uint8_t> sos = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0};
  head.insert(head.end(), sos.begin(), sos.end());
  const std::string jpeg = dir_.path() + "/big.jpg";
  WriteFile(jpeg, head);
  ASSERT_EQ(truncate(jpeg.c_str(), 300000000), 0);
  const std::string png = dir_.path() + "/big.png";
  WriteSparsePng(png);
  const std::string webp = dir_.path() + "/big.webp";
  WriteSparseWebp(webp);
  file_test::RunOptions limited;
  limited.limits = {{RLIMIT_AS, rlim_t{65} << 20}};
  for (const std::string& file : {tiff, jpeg, png, webp}) {
    SCOPED_TRACE(file);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"read", "--jobs", "1", file},
          std::vector<std::string>{"read", "--jobs", "1", "--sidecar", "always", file},
          std::vector<std::string>{"check", "--jobs", "1", file},
          std::vector<std::string>{"write", "--jobs", "1", "City=Paris", file}}) {
      SCOPED_TRACE(args[0]);
      const RunResult run = RunTool(args, limited);
      EXPECT_NE(run.status, -1) << "ended by signal " << run.signal;
      EXPECT_TRUE(run.err.find("memory") == std::string::npos) << run.err;
      if (args[0] != "check") {
        EXPECT_EQ(run.status, 0) << run.err;
      }
    }
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NEAR(static_cast<double>(after.st_size), static_cast<double>(before.st_size), 1 << 20);
    EXPECT_LT(after.st_blocks * 512, 16 << 20) << "the holes stay holes";
    EXPECT_EQ(XmpText(file, u"photoshop:City"), u"Paris");
  }
}

// SIGKILL at random moments of a batch write: after each kill every file is
// its bytes from before or a whole new file (it opens, holds the new value
// and the original image data), and anything else in the directory is a
// temporary file the next run recognises; a last run completes and leaves
// nothing but the files. CONCORD_CRASH_KILLS sets the number of kills.
TEST_F(ToolSaveSafety, KillsDuringABatchLeaveEveryFileWhole) {
  const int kills = EnvironmentNumber("CONCORD_CRASH_KILLS", 50);
  const std::vector<std::string> fixtures = {"host_camera.jpg", "host_full.jpg", "host_camera.tif",
                                             "host_full.tif"};
  std::vector<std::string> names;
  std::map<std::string, std::vector<uint8_t>> image;
  for (int copy = 0; copy < 3; ++copy) {
    for (const std::string& fixture : fixtures) {
      const std::string name = std::to_string(copy) + "_" + fixture;
      const std::vector<uint8_t> bytes = ReadFile(dir_.Copy(fixture, name));
      image[name] = name.find(".jpg") != std::string::npos
                        ? file_test::JpegImageBytes(bytes)
                        : file_test::TiffImageBytes(bytes).front().second;
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunTool({"write", "--jobs", "1", "Rating=5", dir_.path()}).status, 0);
  const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
  std::mt19937 random(15);
  std::uniform_int_distribution<long> moment(0, whole_run);
  int leftovers = 0;
  int mid_batch = 0;  // kills that left some files new and some old
  for (int round = 0; round < kills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::map<std::string, std::vector<uint8_t>> before;
    for (const std::string& name : names) before[name] = ReadFile(dir_.path() + "/" + name);
    const std::u16string rating = Utf16(std::to_string(1 + round % 5));
    const pid_t writer =
        file_test::StartTool({"write", "--jobs", "1", "Rating=" + Utf8(rating), dir_.path()});
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(writer, SIGKILL);
    file_test::WaitFor(writer);
    size_t changed = 0;
    for (const std::string& name : names) {
      const std::string file = dir_.path() + "/" + name;
      const std::vector<uint8_t> bytes = ReadFile(file);
      if (bytes == before[name]) continue;
      ++changed;
      const std::vector<uint8_t> data = name.find(".jpg") != std::string::npos
                                            ? file_test::JpegImageBytes(bytes)
                                            : file_test::TiffImageBytes(bytes).front().second;
      EXPECT_EQ(data, image[name]) << name << " is neither the old file nor a whole new one";
      EXPECT_EQ(XmpText(file, u"xmp:Rating"), rating) << name;
    }
    mid_batch += changed > 0 && changed < names.size();
    for (const std::string& entry : dir_.Entries()) {
      if (std::binary_search(names.begin(), names.end(), entry)) continue;
      ++leftovers;
      EXPECT_TRUE(concord::disk::ParseTemporaryName(dir_.path(), entry)) << entry;
    }
  }
  ASSERT_EQ(RunTool({"write", "--jobs", "1", "Rating=1", dir_.path()}).status, 0);
  EXPECT_EQ(dir_.Entries(), names) << leftovers << " leftovers seen over " << kills << " kills";
  RecordProperty("kills_in_mid_batch", mid_batch);
  RecordProperty("leftovers_seen", leftovers);
}

}  // namespace
}  // namespace store_test
