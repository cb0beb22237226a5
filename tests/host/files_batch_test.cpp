// SPDX-License-Identifier: MIT
// The batch calls of libconcord-files (concord_*_many): each file gets
// what one open of it through the single-file calls gives, in the order of
// the paths, on the calling thread, with a failure of its own for a file
// that fails; the call fails only for its own arguments.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "concord/files.h"
#include "host/tool_test_support.h"

namespace {

using namespace concord_tool_test;

// One result as the callback saw it, copied.
struct Got {
  // The numbers that follow start at -1, a value the tests do not expect, so a field that was not
  // filled in stands out.
  size_t index = 0;
  // Kept as the pointer and not copied as text, so that a test can see whether the callback
  // received the caller's own pointer, null included.
  const char* path = nullptr;
  int status = -1;
  std::string message;
  // Empty when the callback's pointer was null. That separates an object that was not asked for
  // from one that is there.
  std::optional<std::string> json;
  std::optional<std::string> check;
  int problems = -1;
  int changed = -1;
  std::thread::id thread;
};

// Keeps null apart from text, as building a std::string from a null pointer is not allowed.
std::optional<std::string> Copy(const char* text) {
  return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// The callback of nearly all batches here. The context has to be the address of a
// std::vector<Got>, because the cast cannot check it. It appends without a lock, relying on the
// rule that results arrive on the calling thread, which ExpectInOrder verifies.
void Collect(void* context, const concord_result* result) {
  static_cast<std::vector<Got>*>(context)->push_back(
      Got{result->index, result->path, result->status, result->message, Copy(result->json),
          Copy(result->check), result->problems, result->changed, std::this_thread::get_id()});
}

// What the single-file calls give for a path: the open's failure, or the
// read and check objects.
struct Single {
  int status = CONCORD_OK;
  std::string message;
  std::string json;
  std::string check;
  int problems = 0;
};

// The yardstick for the batches: one read-only open, then a read and a check through the same
// handle. A null form gives the reconciled values. If the open fails, its code and message are the
// result and the texts stay empty.
Single OpenAndRead(const char* path, const char* form = nullptr) {
  Single single;
  concord_error err{};
  concord_file* file = concord_open(path, CONCORD_OPEN_READ_ONLY, &err);
  if (file == nullptr) {
    single.status = err.code;
    single.message = err.message;
    return single;
  }
  char* json = nullptr;
  EXPECT_EQ(concord_read_json(file, form, &json, &err), CONCORD_OK) << err.message;
  single.json = json == nullptr ? "" : json;
  // Freed before the same pointer is used for the check object.
  concord_free(json);
  EXPECT_EQ(concord_check_json(file, &json, &single.problems, &err), CONCORD_OK) << err.message;
  single.check = json == nullptr ? "" : json;
  concord_free(json);
  concord_close(file);
  return single;
}

// The parameter is the number of jobs for a batch. names_ owns the texts and paths_ points into
// them, so Pointers() has to be called after any change to names_. Tests written with TEST_F use
// the fixture without a parameter and must not call GetParam().
class FilesBatchTest : public ToolTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Good files, a missing one, files that are no photo, an odd name and a
  // null entry, in an order that mixes them.
  void MakeMixedList() {
    // The tests refer to these entries by position: 0, 3 and 5 are good photos, 1, 2, 6 and 7
    // cannot be opened, and 4 is the null entry. The odd name holds a tab, a newline and a byte
    // that is not UTF-8, to show that paths are passed on as plain bytes.
    names_ = {Sample("a.jpg").string(),
              (dir_ / "missing.jpg").string(),
              WriteText("notes.jpg", "not a photo\n"),
              Sample("odd name\twith\nnewline \xff.jpg").string(),
              "",  // the null entry
              SyncedSample("b.jpg").string(),
              WriteText("empty.jpg", ""),
              dir_.string()};
    Pointers();
  }

  // Returns the full path, so that creating a file and listing it is one step.
  std::string WriteText(const std::string& name, const std::string& text) {
    WriteBytes(dir_ / name, text);
    return (dir_ / name).string();
  }

  // The C array of names_, the empty name as the null entry.
  void Pointers() {
    // Rebuilt from the start each time: when names_ grows its strings may move, and pointers taken
    // earlier would dangle.
    paths_.clear();
    for (const std::string& name : names_) paths_.push_back(name.empty() ? nullptr : name.c_str());
  }

  // The results came in order, once each, for the paths given, on this
  // thread.
  void ExpectInOrder(const std::vector<Got>& got) {
    // The length comes first, since the loop indexes both arrays by it.
    ASSERT_EQ(got.size(), paths_.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].index, i);
      // Compares addresses, not text: the caller gets back the pointer it passed in, which also
      // covers the null entry.
      EXPECT_EQ(got[i].path, paths_[i]);
      EXPECT_EQ(got[i].thread, std::this_thread::get_id());
      // Status and message go together: a success has no message, a failure has one.
      EXPECT_EQ(got[i].status == CONCORD_OK, got[i].message.empty()) << i << got[i].message;
    }
  }

  std::vector<std::string> names_;
  std::vector<const char*> paths_;
};

TEST_P(FilesBatchTest, EachFileGetsWhatOneOpenOfItGives) {
  MakeMixedList();
  const unsigned jobs = GetParam();
  // Once with the reconciled values and once with a single form. The cast gives both items the
  // same type, which the braced list needs.
  for (const char* form : {static_cast<const char*>(nullptr), "exif"}) {
    // Three batches over the same list: read alone, read with check, and check alone. Their
    // results are then compared with one single open of each file.
    std::vector<Got> read;
    std::vector<Got> both;
    std::vector<Got> checked;
    concord_error err{};
    ASSERT_EQ(concord_read_many(paths_.data(), paths_.size(), jobs, form, 0, Collect, &read, &err),
              CONCORD_OK)
        << err.message;
    ASSERT_EQ(concord_read_many(paths_.data(), paths_.size(), jobs, form, CONCORD_READ_WITH_CHECK,
                                Collect, &both, &err),
              CONCORD_OK)
        << err.message;
    ASSERT_EQ(concord_check_many(paths_.data(), paths_.size(), jobs, Collect, &checked, &err),
              CONCORD_OK)
        << err.message;
    ExpectInOrder(read);
    ExpectInOrder(both);
    ExpectInOrder(checked);
    int failed = 0;
    for (size_t i = 0; i < paths_.size(); ++i) {
      SCOPED_TRACE(names_[i]);
      if (paths_[i] == nullptr) {
        // A null path fails as that entry's own result, while the call returned CONCORD_OK and the
        // other files were still handled.
        for (const std::vector<Got>* got : {&read, &both, &checked}) {
          EXPECT_EQ((*got)[i].status, CONCORD_ERR_ARGUMENT);
          EXPECT_EQ((*got)[i].message, "the path is null");
        }
        ++failed;
        continue;
      }
      // The single open runs after the batches on files that none of them changes, so both see the
      // same bytes.
      const Single single = OpenAndRead(paths_[i], form);
      for (const std::vector<Got>* got : {&read, &both, &checked}) {
        EXPECT_EQ((*got)[i].status, single.status);
        EXPECT_EQ((*got)[i].message, single.message);
      }
      if (single.status != CONCORD_OK) {
        ++failed;
        EXPECT_EQ(read[i].json, std::nullopt);
        EXPECT_EQ(both[i].check, std::nullopt);
        continue;
      }
      EXPECT_EQ(read[i].json, single.json);
      // What was not asked for is null and not empty: a plain read has no check object and reports
      // 0 problems, and a plain check has no read object.
      EXPECT_EQ(read[i].check, std::nullopt);
      EXPECT_EQ(read[i].problems, 0);
      EXPECT_EQ(both[i].json, single.json);
      EXPECT_EQ(both[i].check, single.check);
      EXPECT_EQ(both[i].problems, single.problems);
      EXPECT_EQ(checked[i].json, std::nullopt);
      EXPECT_EQ(checked[i].check, single.check);
      EXPECT_EQ(checked[i].problems, single.problems);
      EXPECT_EQ(read[i].changed, 0);
    }
    // The missing file, the two that are no photo, the directory and the
    // null entry; the sample disagrees, the synced one does not.
    EXPECT_EQ(failed, 5);
    // Positions 0 and 5 are the plain and the synced sample, so the batch is seen to give both
    // outcomes and not the same count for each file.
    EXPECT_EQ(checked[0].problems, 1);
    EXPECT_EQ(checked[5].problems, 0);
  }
}

TEST_P(FilesBatchTest, WritesChangeEachFileAloneAndAFileNamedTwiceOnce) {
  MakeMixedList();
  const std::string good = names_[0];
  const std::string odd = names_[3];
  const std::string notes_before = ReadBytes(names_[2]);
  // The first file again, by its name and through a hard link.
  const fs::path link = dir_ / "link.jpg";
  // Another name for the same file, which comparing path texts would not reveal.
  fs::create_hard_link(good, link);
  names_.push_back(good);
  names_.push_back(link.string());
  // The two added entries are numbers 8 and 9. The pointers are taken anew because the vector has
  // grown.
  Pointers();
  const char* keywords[] = {"river", "Lyon"};
  const char* rating[] = {"4"};
  // Three kinds of value in one call: a single item, a list, and no items, which removes the
  // property. The lower-case "keywords" reaches the same property as "Keywords".
  const concord_value values[] = {
      {"Rating", rating, 1}, {"keywords", keywords, 2}, {"City", nullptr, 0}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<Got> got;
    concord_error err{};
    ASSERT_EQ(concord_write_many(paths_.data(), paths_.size(), GetParam(), 0, values, 3, Collect,
                                 &got, &err),
              CONCORD_OK)
        << err.message;
    ExpectInOrder(got);
    // Entries 0, 8 and 9 are one file under three listings. All three report success and the same
    // changed value, 1 in the first round and 0 in the second, although the later listings find
    // the file up to date already.
    for (size_t i : {size_t{0}, size_t{3}, size_t{5}, size_t{8}, size_t{9}}) {
      EXPECT_EQ(got[i].status, CONCORD_OK) << names_[i] << ": " << got[i].message;
      // Written in the first round; in the second nothing is left to do.
      EXPECT_EQ(got[i].changed, round == 0 ? 1 : 0) << names_[i];
    }
    // Neither a missing path, a text file, an empty file nor a directory stops the others from
    // being written.
    for (size_t i : {size_t{1}, size_t{2}, size_t{6}, size_t{7}}) {
      EXPECT_EQ(got[i].status, CONCORD_ERR_OPEN) << names_[i];
      EXPECT_NE(got[i].message.find("cannot open"), std::string::npos) << got[i].message;
    }
    EXPECT_EQ(got[4].status, CONCORD_ERR_ARGUMENT);
  }
  // Read back through the command, including the file with the odd name. Status 0 from the check
  // shows that the writing also brought the forms into agreement.
  for (const std::string& path : {good, odd}) {
    const auto read = ParseRead(Concord({"read", path}).out);
    EXPECT_EQ(read.at("Rating"), "4") << path;
    EXPECT_EQ(read.at("Keywords"), "river, Lyon") << path;
    EXPECT_EQ(read.count("City"), 0u) << path;
    EXPECT_EQ(Concord({"check", path}).status, 0) << path;
  }
  // A failed entry leaves the disk alone: the text file keeps its bytes, and the missing path has
  // not been created.
  EXPECT_EQ(ReadBytes(names_[2]), notes_before);
  EXPECT_FALSE(fs::exists(names_[1]));
}

TEST_P(FilesBatchTest, SyncBringsEachFileIntoStep) {
  // Two photos whose forms disagree, around a missing one and one already in step, so that changed
  // has to be judged file by file.
  names_ = {Sample("a.jpg").string(), (dir_ / "missing.jpg").string(),
            SyncedSample("b.jpg").string(), Sample("c.jpg").string()};
  Pointers();
  std::vector<Got> got;
  concord_error err{};
  // The 0 is the open flags and the 1 after it the mode, which keeps IPTC.
  ASSERT_EQ(concord_sync_many(paths_.data(), paths_.size(), GetParam(), 0, 1, Collect, &got, &err),
            CONCORD_OK)
      << err.message;
  ExpectInOrder(got);
  EXPECT_EQ(got[0].status, CONCORD_OK) << got[0].message;
  EXPECT_EQ(got[0].changed, 1);
  EXPECT_EQ(got[1].status, CONCORD_ERR_OPEN);
  EXPECT_EQ(got[2].status, CONCORD_OK) << got[2].message;
  EXPECT_EQ(got[2].changed, 0);  // in step already
  EXPECT_EQ(got[3].changed, 1);
  for (size_t i : {size_t{0}, size_t{2}, size_t{3}}) {
    EXPECT_EQ(Concord({"check", names_[i]}).status, 0) << names_[i];
  }
}

// Runs the parameterised tests with one job and with four. The results have to be the same, as
// concurrency may change the speed but not the order or the content.
INSTANTIATE_TEST_SUITE_P(ConcurrentJobs, FilesBatchTest, ::testing::Values(1u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           // Test names may hold only letters, digits and underscores, hence
                           // "jobs1" and "jobs4".
                           return "jobs" + std::to_string(info.param);
                         });

// Every refusal of a call's own arguments comes before any file is touched:
// no callback, the file as it was.
TEST_F(FilesBatchTest, BadCallsAreRefusedBeforeAnyFile) {
  // One good photo, so a call that got past its arguments would reach the callback or change the
  // bytes, and either would be noticed.
  names_ = {Sample("a.jpg").string()};
  Pointers();
  const std::string before = ReadBytes(names_[0]);
  const char* const* paths = paths_.data();
  const char* seven[] = {"7"};
  const char* two[] = {"Lyon", "Annecy"};
  const char* null_item[] = {nullptr};
  const char* five[] = {"5"};
  struct Case {
    const char* what;
    // A part of the message that has to appear, so a row cannot pass by being refused for some
    // other reason.
    const char* says;
    // The loop hands in the callback and its context. That lets one row leave the callback out and
    // pass null instead.
    std::function<concord_status(concord_result_callback, void*, concord_error*)> call;
  };
  const std::vector<Case> cases = {
      {"null paths", "the paths are null",
       [&](auto cb, void* c, concord_error* e) {
         return concord_check_many(nullptr, 1, 1, cb, c, e);
       }},
      {"null callback", "the callback is null",
       [&](auto, void* c, concord_error* e) {
         return concord_check_many(paths, 1, 1, nullptr, c, e);
       }},
      {"a form not known", "the form is xmp, exif or iptc, not 'tiff'",
       [&](auto cb, void* c, concord_error* e) {
         return concord_read_many(paths, 1, 1, "tiff", 0, cb, c, e);
       }},
      {"read flags not known", "unknown read flags: 6",
       [&](auto cb, void* c, concord_error* e) {
         return concord_read_many(paths, 1, 1, nullptr, 6, cb, c, e);
       }},
      {"a mode not known", "the mode is 0 (drop IPTC) or 1 (keep IPTC), not 2",
       [&](auto cb, void* c, concord_error* e) {
         return concord_sync_many(paths, 1, 1, 0, 2, cb, c, e);
       }},
      {"read only, to write", "CONCORD_OPEN_READ_ONLY",
       [&](auto cb, void* c, concord_error* e) {
         return concord_sync_many(paths, 1, 1, CONCORD_OPEN_READ_ONLY, 1, cb, c, e);
       }},
      {"contradictory sidecar flags", "unknown or contradictory open flags",
       [&](auto cb, void* c, concord_error* e) {
         return concord_write_many(paths, 1, 1,
                                   CONCORD_OPEN_SIDECAR_ALWAYS | CONCORD_OPEN_SIDECAR_NEVER,
                                   nullptr, 0, cb, c, e);
       }},
      {"null values", "the values are null",
       [&](auto cb, void* c, concord_error* e) {
         // Null values are refused here because the count says 1.
         return concord_write_many(paths, 1, 1, 0, nullptr, 1, cb, c, e);
       }},
      {"a null name", "the name is null",
       [&](auto cb, void* c, concord_error* e) {
         // The faulty entry comes second, so the check has to go through the whole array and not
         // stop at its first value.
         const concord_value values[] = {{"Rating", five, 1}, {nullptr, seven, 1}};
         return concord_write_many(paths, 1, 1, 0, values, 2, cb, c, e);
       }},
      {"null items", "the items are null",
       [&](auto cb, void* c, concord_error* e) {
         // Null items with a count of 1 are an error, whereas the same null with a count of 0 is
         // the way to remove a property.
         const concord_value values[] = {{"Rating", nullptr, 1}};
         return concord_write_many(paths, 1, 1, 0, values, 1, cb, c, e);
       }},
      {"a null item", "an item is null",
       [&](auto cb, void* c, concord_error* e) {
         const concord_value values[] = {{"Keywords", null_item, 1}};
         return concord_write_many(paths, 1, 1, 0, values, 1, cb, c, e);
       }},
      {"no such property", "Ratings",
       [&](auto cb, void* c, concord_error* e) {
         const concord_value values[] = {{"Ratings", five, 1}};
         return concord_write_many(paths, 1, 1, 0, values, 1, cb, c, e);
       }},
      {"a value the property cannot take", "Rating wants",
       [&](auto cb, void* c, concord_error* e) {
         // The good value first: nothing is written before the bad one is seen.
         const concord_value values[] = {{"Rating", five, 1}, {"Rating", seven, 1}};
         return concord_write_many(paths, 1, 1, 0, values, 2, cb, c, e);
       }},
      {"several items for one value", "City takes one value",
       [&](auto cb, void* c, concord_error* e) {
         const concord_value values[] = {{"City", two, 2}};
         return concord_write_many(paths, 1, 1, 0, values, 1, cb, c, e);
       }},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    std::vector<Got> got;
    concord_error err{};
    EXPECT_EQ(one.call(Collect, &got, &err), CONCORD_ERR_ARGUMENT);
    EXPECT_EQ(err.code, CONCORD_ERR_ARGUMENT);
    EXPECT_NE(std::string(err.message).find(one.says), std::string::npos) << err.message;
    // No result was delivered, not even a failed one: a refused call reports through its status
    // and error block alone.
    EXPECT_TRUE(got.empty());
    // err may be null, as in every call.
    EXPECT_EQ(one.call(Collect, &got, nullptr), CONCORD_ERR_ARGUMENT);
  }
  EXPECT_EQ(ReadBytes(names_[0]), before);
}

// With a count of 0 the path array may be null and the number of jobs 0. The same null array with
// a count of 1 is refused in the test above.
TEST_F(FilesBatchTest, AnEmptyBatchCallsNothing) {
  std::vector<Got> got;
  concord_error err{};
  EXPECT_EQ(concord_read_many(nullptr, 0, 0, nullptr, 0, Collect, &got, &err), CONCORD_OK);
  EXPECT_EQ(concord_check_many(nullptr, 0, 0, Collect, &got, &err), CONCORD_OK);
  EXPECT_EQ(concord_sync_many(nullptr, 0, 0, 0, 1, Collect, &got, &err), CONCORD_OK);
  EXPECT_EQ(concord_write_many(nullptr, 0, 0, 0, nullptr, 0, Collect, &got, &err), CONCORD_OK);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(err.code, CONCORD_OK);
}

// The distinct files of dir opened since the last call: what inotify has
// seen, waiting until it has seen nothing new for a while.
class OpenWatch {
 public:
  // Non-blocking, so that a read with no events waiting returns at once and the loop below can
  // watch the clock. The descriptor is not passed on to programs started meanwhile.
  explicit OpenWatch(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // A watch on the directory reports opens of the files in it, with the name of each. Opens that
    // happened before this line are not seen.
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }

  // Collects names in a set, so a file opened several times counts once. It returns after half a
  // second without a new name, or after 20 seconds at the latest, so a steady stream of opens
  // cannot hang the test.
  const std::set<std::string>& OpenedOnceQuiet() {
    using Clock = std::chrono::steady_clock;
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    auto last_new = Clock::now();
    while (Clock::now() - last_new < std::chrono::milliseconds(500) && Clock::now() < give_up) {
      // Aligned for the event structure, because the bytes are read through a pointer of that
      // type.
      alignas(inotify_event) char buffer[16384];
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      // Usually means that no event is waiting. A short sleep avoids spinning until the quiet time
      // is over.
      if (got <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event about the directory itself carries no name and is skipped. The quiet time
        // restarts only for a name not seen before, so opening the same file again does not
        // prolong the wait.
        if (event->len > 0 && opened_.insert(event->name).second) last_new = Clock::now();
        // Events lie one behind the other with names of different length, so the step is the
        // header plus this event's own name field.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opened_;
  }

 private:
  int fd_;
  std::set<std::string> opened_;
};

// While the callback takes its time, the threads go on only a few files
// ahead (four a thread) and wait: a batch holds a bounded number of results
// whatever its length.
TEST_F(FilesBatchTest, ThreadsRunOnlyAFewFilesAheadOfTheCallback) {
  // A directory for these photos alone, so that opens of other files in the test directory are not
  // counted.
  const fs::path many = dir_ / "many";
  fs::create_directory(many);
  // Far more files than the threads may begin ahead, so a batch without a limit would clearly
  // overshoot.
  for (int i = 0; i < 120; ++i) {
    fs::copy_file(kSample, many / ("photo" + std::to_string(i) + ".jpg"));
    names_.push_back((many / ("photo" + std::to_string(i) + ".jpg")).string());
  }
  Pointers();
  // Created after the copying, which opens the files too and would otherwise fill the count before
  // the batch starts.
  OpenWatch watch(many);
  ASSERT_TRUE(watch.Ok()) << std::strerror(errno);
  // With two threads the limit checked below is 1 + 4 * 2 = 9 files out of 120.
  constexpr unsigned kJobs = 2;
  struct Context {
    OpenWatch* watch;
    size_t opened_while_first_waits = 0;
    size_t results = 0;
  } context{&watch};
  // Captures nothing, because the C interface takes a plain function pointer. What it needs comes
  // through the context pointer.
  const auto callback = [](void* data, const concord_result* result) {
    auto* context = static_cast<Context*>(data);
    // Holding up the first result is the experiment: no later result can be delivered meanwhile,
    // so the threads run until their limit stops them, and the watch counts how far they came.
    if (result->index == 0)
      context->opened_while_first_waits = context->watch->OpenedOnceQuiet().size();
    ++context->results;
  };
  concord_error err{};
  ASSERT_EQ(
      concord_read_many(paths_.data(), paths_.size(), kJobs, nullptr, 0, callback, &context, &err),
      CONCORD_OK);
  EXPECT_EQ(context.results, paths_.size());
  // The first file's result is out; the next four a thread may be begun.
  EXPECT_LE(context.opened_while_first_waits, 1 + 4 * kJobs);
  // More than one file shows that the threads do work ahead, and that the watch sees their opens.
  // Without it the upper limit could be met by a batch that did nothing in advance.
  EXPECT_GT(context.opened_while_first_waits, 1u);
}

// Two batches at once, from two threads of the caller, on files of their
// own: each gets its own results, in its own order, on its own thread.
TEST_F(FilesBatchTest, ConcurrentBatchesKeepTheirOwnOrder) {
  std::vector<std::vector<std::string>> names(2);
  for (int i = 0; i < 24; ++i) {
    const std::string name = "photo" + std::to_string(i) + ".jpg";
    // Even numbers go to the first list and odd ones to the second. Every fifth name is missing: 4
    // and 14 in the first, 9 and 19 in the second, so each batch of twelve has two failures to
    // keep in place.
    names[i % 2].push_back(i % 5 == 4 ? (dir_ / ("missing" + name)).string()
                                      : Sample(name).string());
  }
  // Both vectors have their size before the threads start, and each thread touches its own element
  // only, so no lock is needed.
  std::vector<std::vector<Got>> got(2);
  std::vector<std::thread::id> callers(2);
  std::vector<std::thread> threads;
  for (int k = 0; k < 2; ++k) {
    threads.emplace_back([&, k] {
      // Noted inside the thread, to be compared with the thread each callback ran on.
      callers[k] = std::this_thread::get_id();
      std::vector<const char*> paths;
      // Points into names, which is not changed again once the threads are running.
      for (const std::string& name : names[k]) paths.push_back(name.c_str());
      concord_error err{};
      if (k == 0) {
        // One batch reads with checks while the other writes, so two different kinds of work share
        // the library at the same time. The lists have no file in common.
        concord_read_many(paths.data(), paths.size(), 3, nullptr, CONCORD_READ_WITH_CHECK, Collect,
                          &got[k], &err);
      } else {
        const char* rating[] = {"2"};
        const concord_value values[] = {{"Rating", rating, 1}};
        concord_write_many(paths.data(), paths.size(), 3, 0, values, 1, Collect, &got[k], &err);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int k = 0; k < 2; ++k) {
    // A call that failed as a whole would have delivered fewer results, so this count also stands
    // in for the status the threads did not keep.
    ASSERT_EQ(got[k].size(), names[k].size());
    for (size_t i = 0; i < got[k].size(); ++i) {
      SCOPED_TRACE(names[k][i]);
      EXPECT_EQ(got[k][i].index, i);
      EXPECT_EQ(got[k][i].thread, callers[k]);
      // The expected outcome is read from the name, so a result that slipped to a neighbour's
      // place shows up as a wrong status.
      const bool missing = names[k][i].find("missing") != std::string::npos;
      EXPECT_EQ(got[k][i].status, missing ? CONCORD_ERR_OPEN : CONCORD_OK) << got[k][i].message;
      if (!missing && k == 1) {
        EXPECT_EQ(ParseRead(Concord({"read", names[k][i]}).out).at("Rating"), "2");
      }
    }
  }
}

}  // namespace
