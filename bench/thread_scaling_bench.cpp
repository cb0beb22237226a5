// SPDX-License-Identifier: MIT
// libconcord-files on 1, 2, 4 and 8 threads of one process, each thread on
// small JPEGs of its own (copies of the sample): a read opens a file, reads
// all its properties and closes it; a write opens one, sets its rating and
// saves it. The rates are files a second; after the runs a table gives
// each count of threads as a multiple of one thread's rate, which should
// grow with the threads (0.6 of their number at least up to 8).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "concord/files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMostThreads = 8;
constexpr int kFilesPerThread = 64;

// kFilesPerThread copies of the sample for each thread.
const std::vector<std::string>& Photos() {
  static const std::vector<std::string> photos = [] {
    const fs::path dir = fs::temp_directory_path() / "concord-thread-scaling";
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (int i = 0; i < kMostThreads * kFilesPerThread; ++i) {
      const fs::path path = dir / ("photo" + std::to_string(i) + ".jpg");
      fs::copy_file(CONCORD_SAMPLE_JPEG, path, fs::copy_options::overwrite_existing);
      paths.push_back(path.string());
    }
    return paths;
  }();
  return photos;
}

const std::string& PhotoOf(const benchmark::State& state, size_t n) {
  const size_t base = static_cast<size_t>(state.thread_index()) * kFilesPerThread;
  return Photos()[base + n % kFilesPerThread];
}

void BM_ReadFiles(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    concord_error err;
    concord_file* file = concord_open(PhotoOf(state, n++).c_str(), CONCORD_OPEN_READ_ONLY, &err);
    if (file == nullptr) {
      state.SkipWithError(err.message);
      break;
    }
    char* json = nullptr;
    if (concord_read_json(file, nullptr, &json, &err) != CONCORD_OK) {
      state.SkipWithError(err.message);
      concord_close(file);
      break;
    }
    benchmark::DoNotOptimize(json);
    concord_free(json);
    concord_close(file);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadFiles)->ThreadRange(1, kMostThreads)->UseRealTime();

void BM_WriteFiles(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    concord_error err;
    concord_file* file = concord_open(PhotoOf(state, n).c_str(), 0, &err);
    if (file == nullptr) {
      state.SkipWithError(err.message);
      break;
    }
    // Each file's rating changes on every visit, so that every save writes.
    const std::string rating = std::to_string(n++ / kFilesPerThread % 5 + 1);
    if (concord_set(file, "Rating", rating.c_str(), &err) != CONCORD_OK ||
        concord_save(file, &err) != CONCORD_OK) {
      state.SkipWithError(err.message);
      concord_close(file);
      break;
    }
    concord_close(file);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFiles)->ThreadRange(1, kMostThreads)->UseRealTime();

// The console's lines, then each benchmark's rate on N threads over its
// rate on one.
class ScalingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (run.error_occurred || rate == run.counters.end()) continue;
      rates_[run.run_name.function_name][static_cast<int>(run.threads)] = rate->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nfiles a second, and as a multiple of one thread's rate:\n");
    for (const auto& [name, by_threads] : rates_) {
      const auto one = by_threads.find(1);
      for (const auto& [threads, rate] : by_threads) {
        std::printf("  %-14s %d thread%s %9.0f files/s", name.c_str(), threads,
                    threads == 1 ? " " : "s", rate);
        if (one != by_threads.end() && one->second > 0)
          std::printf("  %4.2fx (%.2f of %d)", rate / one->second, rate / one->second / threads,
                      threads);
        std::printf("\n");
      }
    }
  }

 private:
  std::map<std::string, std::map<int, double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ScalingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
