// SPDX-License-Identifier: MIT
#include "file_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "child_process.h"

namespace file_test {
namespace {

#if defined(CONCORD_TOOL_PATH)
// Runs a command-line tool in child processes and takes apart or builds the JPEG and TIFF bytes
// that tests compare. Exec prepares the vectors, Fork starts the child, and RunTool then collects
// output and status, while a process from StartTool must be reaped through WaitFor. Without a tool
// path HaveTool is false, and neither of the two may be called, because Exec makes a string of the
// path. The JPEG helpers all rest on the segment list from JpegSegments; the TIFF walk stands
// alone.
constexpr const char* kTool = CONCORD_TOOL_PATH;
#else
constexpr const char* kTool = nullptr;
#endif

// Argument and environment vectors, made before fork: the child only calls
// what is safe after a fork in a process that may have threads.
struct Exec {
  std::vector<std::string> args;
  std::vector<std::string> env;
  // These point into args and env, so a copied Exec would still refer to the strings of the one it
  // was copied from.
  std::vector<char*> argv;
  std::vector<char*> envp;

  explicit Exec(const std::vector<std::string>& tool_args) : env(child_process::UtcEnvironment()) {
    args.push_back(kTool);
    args.insert(args.end(), tool_args.begin(), tool_args.end());
    // Taken once args is complete, since a later insertion could move the strings and leave the
    // pointers dangling.
    argv = child_process::Pointers(args);
    envp = child_process::Pointers(env);
  }
};

// Returns in the parent alone: the child either becomes the tool or leaves through _exit, with 126
// for a refused limit and 127 for a failed exec.
pid_t Fork(Exec& exec, int out, int err, const RunOptions& options) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  // A descriptor made by dup2 does not inherit close-on-exec, so the tool keeps 0 to 2 while the
  // pipe ends opened with O_CLOEXEC vanish at the exec.
  dup2(out >= 0 ? out : null, 1);
  dup2(err >= 0 ? err : null, 2);
  for (const auto& [resource, value] : options.limits) {
    struct rlimit limit {};
    getrlimit(resource, &limit);
    // The hard limit stays as read; a value above it makes setrlimit fail and the child end with
    // 126.
    limit.rlim_cur = value;
    if (setrlimit(resource, &limit) != 0) _exit(126);
  }
  execve(exec.argv[0], exec.argv.data(), exec.envp.data());
  _exit(127);
}

int StatusOf(int wait_status, int* signal) {
  if (WIFSIGNALED(wait_status)) {
    if (signal != nullptr) *signal = WTERMSIG(wait_status);
    return -1;
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

bool HaveTool() { return kTool != nullptr; }

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
  RunResult run;
  Exec exec(args);
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  const pid_t pid = Fork(exec, out_pipe[1], err_pipe[1], options);
  // The parent's copies of the write ends must go first, or the reads below would never meet the
  // end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Reading comes before waiting: a child blocked on a full pipe would never exit.
  child_process::ReadOutput(out_pipe[0], err_pipe[0], &run.out, &run.err);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wait_status = 0;
  while (pid > 0 && waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = StatusOf(wait_status, &run.signal);
  return run;
}

pid_t StartTool(const std::vector<std::string>& args) {
  Exec exec(args);
  // The child has its own copy of exec's memory, so the vectors may be destroyed here as soon as
  // fork returns.
  return Fork(exec, -1, -1, RunOptions{});
}

int WaitFor(pid_t pid) {
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return StatusOf(wait_status, nullptr);
}

std::vector<Segment> JpegSegments(const std::vector<uint8_t>& file) {
  std::vector<Segment> segments;
  size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA) {
    // The length field counts its own two bytes but not the marker's two: 00 10 gives 2 + 16 = 18
    // bytes. The size is thus at least 2 and the loop always advances.
    const size_t size = 2 + ((file[at + 2] << 8) | file[at + 3]);
    segments.push_back({at, size, file[at + 1]});
    at += size;
  }
  return segments;
}

std::vector<uint8_t> JpegImageBytes(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> out;
  size_t end = 2;
  for (const Segment& segment : JpegSegments(file)) {
    // Application segments and comments are left out, so files that differ just in metadata give
    // equal bytes. The start marker is not part of the result either.
    const bool metadata =
        (segment.marker >= 0xE0 && segment.marker <= 0xEF) || segment.marker == 0xFE;
    if (!metadata)
      out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(segment.offset),
                 file.begin() + static_cast<ptrdiff_t>(segment.offset + segment.size));
    end = segment.offset + segment.size;
  }
  if (end + 2 > file.size() || file[end] != 0xFF || file[end + 1] != 0xDA) {
    ADD_FAILURE() << "no scan";
    return out;
  }
  out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(end), file.end());
  return out;
}

// Follows the chain of directories from the offset at byte 4 and gathers the image data of each
// under a label such as "page1" or "page0/sub1".
std::vector<std::pair<std::string, std::vector<uint8_t>>> TiffImageBytes(
    const std::vector<uint8_t>& file) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> parts;
  if (file.size() < 8) return parts;
  const bool be = file[0] == 'M';
  auto u16 = [&](size_t at) -> uint32_t {
    // A read past the end gives 0, which the walk takes as an empty directory or the end of the
    // chain.
    return at + 2 > file.size() ? 0
           : be                 ? (file[at] << 8) | file[at + 1]
                                : (file[at + 1] << 8) | file[at];
  };
  auto u32 = [&](size_t at) -> uint32_t {
    return at + 4 > file.size() ? 0
           : be                 ? (u16(at) << 16) | u16(at + 2)
                                : (u16(at + 2) << 16) | u16(at);
  };
  // The numbers of a SHORT, LONG or IFD entry.
  auto numbers = [&](size_t entry) {
    const uint32_t type = u16(entry + 2);
    const uint32_t count = u32(entry + 4);
    const size_t size = type == 3 ? 2 : 4;
    // Values that fit in four bytes sit in the entry itself: two SHORTs do, three are stored at
    // the offset the entry gives.
    const size_t at = size * count <= 4 ? entry + 8 : u32(entry + 8);
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < count && at + size * (i + 1) <= file.size(); ++i)
      values.push_back(size == 2 ? u16(at + 2 * i) : u32(at + 4 * i));
    return values;
  };
  std::set<uint32_t> seen;
  std::function<void(uint32_t, const std::string&, bool)> walk = [&](uint32_t offset,
                                                                     const std::string& label,
                                                                     bool chain) {
    // Each directory is visited once, so a chain that loops back ends here.
    if (offset == 0 || offset + 2 > file.size() || !seen.insert(offset).second) return;
    const uint32_t count = u16(offset);
    std::map<uint32_t, size_t> entries;
    for (uint32_t i = 0; i < count; ++i) entries[u16(offset + 2 + 12 * i)] = offset + 2 + 12 * i;
    for (const auto& [offsets_tag, counts_tag] : {std::pair{0x111u, 0x117u}, {0x144u, 0x145u}}) {
      if (!entries.count(offsets_tag) || !entries.count(counts_tag)) continue;
      const auto offsets = numbers(entries[offsets_tag]);
      const auto sizes = numbers(entries[counts_tag]);
      std::vector<uint8_t> bytes;
      for (size_t i = 0; i < offsets.size() && i < sizes.size(); ++i) {
        // Added in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32. A piece past the end
        // abandons this directory along with its sub-directories and the pages after it.
        if (uint64_t{offsets[i]} + sizes[i] > file.size()) return;
        bytes.insert(bytes.end(), file.begin() + offsets[i], file.begin() + offsets[i] + sizes[i]);
      }
      parts.emplace_back(label, std::move(bytes));
    }
    if (entries.count(0x14A)) {
      const auto subs = numbers(entries[0x14A]);
      for (size_t i = 0; i < subs.size(); ++i)
        walk(subs[i], label + "/sub" + std::to_string(i), false);
    }
    if (chain) {
      // Chained labels are plain "pageN", because sub-directories are walked with chain false;
      // "page0" yields 0 and the next is "page1".
      const int page = std::stoi(label.substr(4));
      // The link to the next directory follows the 12-byte entries: with 10 of them it is at
      // offset + 122.
      walk(u32(offset + 2 + 12 * count), "page" + std::to_string(page + 1), true);
    }
  };
  walk(u32(4), "page0", true);
  return parts;
}

std::vector<uint8_t> MakeSegment(uint8_t marker, const std::vector<uint8_t>& payload) {
  // The length is big-endian and includes itself: 300 bytes of payload give 302, written 01 2E. A
  // payload may have at most 65533 bytes.
  std::vector<uint8_t> out = {0xFF, marker, static_cast<uint8_t>((payload.size() + 2) >> 8),
                              static_cast<uint8_t>((payload.size() + 2) & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> InsertBefore(const std::vector<uint8_t>& file, size_t index,
                                  const std::vector<uint8_t>& bytes) {
  const std::vector<Segment> segments = JpegSegments(file);
  // An index past the last segment inserts after it, ahead of the scan; the file must then have at
  // least one segment.
  const size_t at = index < segments.size() ? segments[index].offset
                                            : segments.back().offset + segments.back().size;
  std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<ptrdiff_t>(at));
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(at), file.end());
  return out;
}

std::vector<uint8_t> PhotoshopPayload(
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& resources) {
  const char signature[] = "Photoshop 3.0";
  // sizeof takes in the terminating zero, which belongs to the signature.
  std::vector<uint8_t> out(signature, signature + sizeof signature);
  for (const auto& [id, data] : resources) {
    const uint8_t header[] = {'8',
                              'B',
                              'I',
                              'M',
                              static_cast<uint8_t>(id >> 8),
                              static_cast<uint8_t>(id & 0xFF),
                              0,
                              0,
                              static_cast<uint8_t>(data.size() >> 24),
                              static_cast<uint8_t>(data.size() >> 16),
                              static_cast<uint8_t>(data.size() >> 8),
                              static_cast<uint8_t>(data.size())};
    out.insert(out.end(), std::begin(header), std::end(header));
    out.insert(out.end(), data.begin(), data.end());
    // Data is padded to an even length, but the size field keeps the real one: 3 bytes are
    // recorded as 3 and take up 4.
    if (data.size() % 2 != 0) out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> IimDatasets(const std::vector<std::pair<uint8_t, std::string>>& datasets) {
  std::vector<uint8_t> out = {0x1C, 2, 0, 0, 2, 0, 4};  // 2:00, the record version
  for (const auto& [number, text] : datasets) {
    // The size has two bytes, high byte first. Its top bit marks an extended dataset in IIM, so a
    // text must stay below 32768 bytes.
    const uint8_t header[] = {0x1C, 2, number, static_cast<uint8_t>(text.size() >> 8),
                              static_cast<uint8_t>(text.size() & 0xFF)};
    out.insert(out.end(), std::begin(header), std::end(header));
    out.insert(out.end(), text.begin(), text.end());
  }
  return out;
}

// The counter covers the whole process and includes reads served from the page cache, so callers
// need the difference of two calls.
uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  for (std::string key; io >> key;) {
    uint64_t value = 0;
    io >> value;
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // Reaping the child frees its number; until then it would still exist as a zombie. The system
  // may later give the number to a new process.
  WaitFor(child);
  return child;
}

}  // namespace file_test
