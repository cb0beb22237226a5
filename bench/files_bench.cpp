// SPDX-License-Identifier: MIT
// libconcord-files on threads: the open and read of a photo, and its
// change in memory, each thread on files of its own; and the batch calls,
// whose jobs threads share one list of files. exiv2 parses XMP under one
// process-wide lock, which bounds how far opens scale.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "concord/files.h"

namespace {

namespace fs = std::filesystem;

// Copies of the sample, enough that threads never share one.
const std::vector<std::string>& Photos() {
  static const std::vector<std::string> photos = [] {
    const fs::path dir = fs::temp_directory_path() / "concord-files-bench";
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i) {
      const fs::path path = dir / ("photo" + std::to_string(i) + ".jpg");
      fs::copy_file(CONCORD_SAMPLE_JPEG, path, fs::copy_options::overwrite_existing);
      paths.push_back(path.string());
    }
    return paths;
  }();
  return photos;
}

void BM_OpenAndReadJson(benchmark::State& state) {
  const std::vector<std::string>& photos = Photos();
  size_t next = static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    concord_error err;
    concord_file* file =
        concord_open(photos[next % photos.size()].c_str(), CONCORD_OPEN_READ_ONLY, &err);
    if (file == nullptr) {
      state.SkipWithError(err.message);
      break;
    }
    char* json = nullptr;
    concord_read_json(file, nullptr, &json, &err);
    benchmark::DoNotOptimize(json);
    concord_free(json);
    concord_close(file);
    next += static_cast<size_t>(state.threads());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenAndReadJson)->ThreadRange(1, 8)->UseRealTime();

// Opened once per thread: the policy's read, write and synchronisation
// without the XMP parse of an open.
void BM_SetAndGet(benchmark::State& state) {
  const std::string& photo = Photos()[static_cast<size_t>(state.thread_index())];
  concord_error err;
  concord_file* file = concord_open(photo.c_str(), CONCORD_OPEN_READ_ONLY, &err);
  concord_close(file);
  file = concord_open(photo.c_str(), 0, &err);
  int rating = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(rating++ % 6);
    char* json = nullptr;
    if (concord_set(file, "Rating", value.c_str(), &err) != CONCORD_OK ||
        concord_get(file, "Rating", &json, &err) != CONCORD_OK) {
      state.SkipWithError(err.message);
      break;
    }
    concord_free(json);
  }
  concord_close(file);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetAndGet)->ThreadRange(1, 8)->UseRealTime();

// A list of files for the batches: as many as a batch is likely to be given
// at once, each a file of its own.
const std::vector<std::string>& BatchPhotos() {
  static const std::vector<std::string> photos = [] {
    const fs::path dir = fs::temp_directory_path() / "concord-files-bench" / "batch";
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i) {
      const fs::path path = dir / ("photo" + std::to_string(i) + ".jpg");
      fs::copy_file(CONCORD_SAMPLE_JPEG, path, fs::copy_options::overwrite_existing);
      paths.push_back(path.string());
    }
    return paths;
  }();
  return photos;
}

struct BatchCount {
  size_t results = 0;
  size_t failed = 0;
  std::string first_failure;
};

void Count(void* context, const concord_result* result) {
  auto* count = static_cast<BatchCount*>(context);
  ++count->results;
  if (result->status != CONCORD_OK && count->failed++ == 0) count->first_failure = result->message;
}

// concord_read_many over the list on state.range(0) jobs; with range(1),
// each file is checked too (CONCORD_READ_WITH_CHECK), as a library index
// reads it. Items are files.
void BM_ReadMany(benchmark::State& state) {
  const std::vector<std::string>& photos = BatchPhotos();
  std::vector<const char*> paths;
  for (const std::string& photo : photos) paths.push_back(photo.c_str());
  const unsigned jobs = static_cast<unsigned>(state.range(0));
  const unsigned flags = state.range(1) != 0 ? unsigned{CONCORD_READ_WITH_CHECK} : 0u;
  for (auto _ : state) {
    BatchCount count;
    concord_error err;
    if (concord_read_many(paths.data(), paths.size(), jobs, nullptr, flags, Count, &count, &err) !=
            CONCORD_OK ||
        count.failed != 0 || count.results != paths.size()) {
      state.SkipWithError(count.failed != 0 ? count.first_failure.c_str() : err.message);
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_ReadMany)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->ArgNames({"jobs", "check"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// concord_check_many, as `concord check --jobs N` works on the same files.
void BM_CheckMany(benchmark::State& state) {
  const std::vector<std::string>& photos = BatchPhotos();
  std::vector<const char*> paths;
  for (const std::string& photo : photos) paths.push_back(photo.c_str());
  const unsigned jobs = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    BatchCount count;
    concord_error err;
    if (concord_check_many(paths.data(), paths.size(), jobs, Count, &count, &err) != CONCORD_OK ||
        count.results != paths.size()) {
      state.SkipWithError(err.message);
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_CheckMany)
    ->ArgsProduct({{1, 2, 4, 8}})
    ->ArgNames({"jobs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
