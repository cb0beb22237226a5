// SPDX-License-Identifier: MIT
// The command's write of one value into a directory of photos, beside the
// floor any durable writer stands on: the same files copied byte for byte
// into new files beside them, flushed in parallel batches, renamed into
// place, and the directory flushed once. Each iteration is one run over the
// whole directory; the time is reported per file.
//
//   write_floor_bench [--benchmark_filter=...]
//
// The corpora are made once under $TMPDIR by the project's generator of
// camera-shaped files (bench/make_camera_corpus.py): small files (a camera
// JPEG with a scan of a few KB: its Exif, maker note, thumbnail, IPTC and
// XMP make most of it), the shipped sample, and camera-size JPEGs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// As the command's save: files written beside their originals in batches of
// this many, each batch flushed on as many threads, then renamed.
constexpr size_t kBatch = 64;

struct Corpus {
  const char* name;
  size_t files;
  const char* scan_bytes;  // for the generator; null: copies of the sample
};

constexpr Corpus kCorpora[] = {
    {"small", 300, "1500"},
    {"sample", 300, nullptr},
    {"camera", 40, "12000000"},
};

int Run(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The directory of the corpus, made when missing; empty when it cannot be.
std::string CorpusDir(const Corpus& corpus) {
  const fs::path root = fs::temp_directory_path() / "concord-write-floor";
  const fs::path dir = root / corpus.name;
  if (fs::exists(dir / "done")) return (dir / "jpeg").string();
  fs::remove_all(dir);
  fs::create_directories(dir / "jpeg");
  if (corpus.scan_bytes != nullptr) {
    if (Run({"python3", CONCORD_CORPUS_SCRIPT, dir.string(), "--jpeg", std::to_string(corpus.files),
             "--tiff", "0", "--dng", "0", "--scan-bytes", corpus.scan_bytes},
            true) != 0)
      return {};
  } else {
    for (size_t i = 0; i < corpus.files; ++i) {
      fs::copy_file(CONCORD_SAMPLE_JPEG, dir / "jpeg" / ("img_" + std::to_string(i) + ".jpg"));
    }
  }
  // Once in step, so that every timed write changes the rating alone.
  if (Run({CONCORD_TOOL, "sync", (dir / "jpeg").string()}, true) > 1) return {};
  std::ofstream(dir / "done").put('\n');
  return (dir / "jpeg").string();
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

double CpuSeconds(int who) {
  struct rusage usage {};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The work done (user and system time) per file, by the command's processes
// or by the floor's own: on a busy machine a steadier figure than the time
// it took.
void CountCpu(benchmark::State& state, int who, double before, size_t files) {
  state.counters["cpu_us_per_file"] =
      (CpuSeconds(who) - before) * 1e6 / static_cast<double>(state.iterations() * files);
}

void BM_ConcordWrite(benchmark::State& state) {
  const Corpus& corpus = kCorpora[state.range(0)];
  const std::string dir = CorpusDir(corpus);
  if (dir.empty()) {
    state.SkipWithError("cannot make the corpus");
    return;
  }
  const size_t files = FilesIn(dir).size();
  int rating = 0;
  const double cpu = CpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    rating = rating % 5 + 1;
    if (Run({CONCORD_TOOL, "write", "-q", "Rating=" + std::to_string(rating), dir}, false) != 0) {
      state.SkipWithError("concord write failed");
      return;
    }
  }
  CountCpu(state, RUSAGE_CHILDREN, cpu, files);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files));
  state.SetLabel(corpus.name);
}

// Each file copied whole, in the kernel as the command copies image data,
// to a new file beside it, a batch at a time: flushed on one thread per
// file, then renamed; the directory once.
bool CopyFlushRename(const std::string& dir, const std::vector<std::string>& files) {
  for (size_t start = 0; start < files.size(); start += kBatch) {
    const size_t end = std::min(files.size(), start + kBatch);
    std::vector<int> fds;
    std::vector<std::string> temps;
    for (size_t i = start; i < end; ++i) {
      const int in = open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (in < 0) return false;
      struct stat info {};
      fstat(in, &info);
      temps.push_back(dir + "/.floor-" + std::to_string(i));
      const int out = open(temps.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out < 0) return false;
      for (off_t left = info.st_size; left > 0;) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n <= 0) return false;
        left -= n;
      }
      close(in);
      fds.push_back(out);
    }
    std::vector<std::thread> flushes;
    for (const int fd : fds) flushes.emplace_back([fd] { fsync(fd); });
    for (std::thread& flush : flushes) flush.join();
    for (size_t i = start; i < end; ++i) {
      close(fds[i - start]);
      if (rename(temps[i - start].c_str(), files[i].c_str()) != 0) return false;
    }
  }
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  fsync(dir_fd);
  close(dir_fd);
  return true;
}

void BM_Floor(benchmark::State& state) {
  const Corpus& corpus = kCorpora[state.range(0)];
  const std::string dir = CorpusDir(corpus);
  if (dir.empty()) {
    state.SkipWithError("cannot make the corpus");
    return;
  }
  const std::vector<std::string> files = FilesIn(dir);
  const double cpu = CpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    if (!CopyFlushRename(dir, files)) {
      state.SkipWithError("the copy failed");
      return;
    }
  }
  CountCpu(state, RUSAGE_SELF, cpu, files.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
  state.SetLabel(corpus.name);
}

void Corpora(benchmark::internal::Benchmark* bench) {
  for (size_t i = 0; i < std::size(kCorpora); ++i) bench->Arg(static_cast<int64_t>(i));
}

BENCHMARK(BM_ConcordWrite)->Apply(Corpora)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor)->Apply(Corpora)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
