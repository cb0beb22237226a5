// SPDX-License-Identifier: MIT
// The batch calls of the C interface (concord_*_many): each file opened,
// worked on and closed by itself on the batch's threads, its outcome handed
// to the caller's callback in the order of the paths. Nothing thrown
// crosses the interface: a file's failure is its own result, and only the
// call's own arguments make the call fail.
#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "concord/files.h"
#include "host/files/batch_runner.h"
#include "host/files/c_error.h"
#include "host/files/open_flags.h"
#include "host/files/photo_file.h"
#include "host/tool/command_line.h"
#include "host/tool/property_table.h"
#include "host/tool/text.h"
#include "host/tool/value_check.h"

namespace {

using concord::files::BatchOutcome;
using concord::files::Failure;
using concord::files::NullArgument;
using concord::files::PhotoFile;
using concord::files::Report;
using concord::files::Reported;
using concord::files::Status;

BatchOutcome FailedWith(Status status, std::string message) {
  BatchOutcome outcome;
  outcome.status = status;
  outcome.message = std::move(message);
  return outcome;
}

BatchOutcome Failed(const Failure& failure) { return FailedWith(failure.status, failure.message); }

// The mentions of files named more than once in a batch that writes: two
// threads writing one file would take turns at best and be refused at
// worst (the second writer of a file in one process is), so the file is
// changed once, at its first mention, and the later ones get its outcome.
class Repeats {
 public:
  // Files are matched by device and inode, not by spelling. As stat follows links, a symbolic
  // link, a hard link and a second spelling of a path all count as the same file. For the paths a,
  // b, a, first_ becomes {0, 1, 0} and later_ holds 1 for index 0.
  Repeats(const char* const* paths, size_t count) : first_(count) {
    struct Key {
      dev_t device;
      ino_t inode;
      bool operator==(const Key&) const = default;
    };
    struct KeyHash {
      size_t operator()(const Key& key) const {
        return std::hash<dev_t>()(key.device) * 31 + std::hash<ino_t>()(key.inode);
      }
    };
    std::unordered_map<Key, size_t, KeyHash> seen;
    seen.reserve(count);
    for (size_t index = 0; index < count; ++index) {
      // Each mention starts as its own first, so a null path or one that stat refuses is not a
      // repeat, even when the same missing path is named twice.
      first_[index] = index;
      struct stat info {};
      // A path that cannot be looked at is its own: its work says why.
      if (paths[index] == nullptr || stat(paths[index], &info) != 0) continue;
      // try_emplace leaves an existing entry alone, so at->second stays the earliest index: with
      // mentions at 2, 5 and 7, both 5 and 7 point to 2.
      const auto [at, added] = seen.try_emplace(Key{info.st_dev, info.st_ino}, index);
      if (!added) {
        first_[index] = at->second;
        ++later_[at->second];
      }
    }
  }

  // Called from the batch's threads without a lock, which works because first_ does not change
  // after the constructor.
  bool IsRepeat(size_t index) const { return first_[index] != index; }

  // The outcome as delivered: a first mention with later ones is kept for
  // them, a later one is given it.
  void Deliver(size_t index, BatchOutcome* outcome) {
    // This changes later_ and kept_ without a lock, so deliveries must come one at a time and in
    // the order of the paths. A first mention has a lower index than its repeats, so its outcome
    // is already in kept_ here; out of order, at() would throw.
    if (IsRepeat(index)) {
      const size_t first = first_[index];
      *outcome = kept_.at(first);
      // The last repeat frees the kept outcome. For a file at 0, 2 and 5 the count starts at 2,
      // drops to 1 when 2 is delivered, and reaches 0 at 5, where both entries go.
      if (--later_[first] == 0) {
        kept_.erase(first);
        later_.erase(first);
      }
    } else if (later_.count(index) != 0) {
      // A copy, because the same outcome still goes to the callback for this first mention.
      kept_[index] = *outcome;
    }
  }

 private:
  // For each path, the index of the first mention of its file; its own index when it is not a
  // repeat.
  std::vector<size_t> first_;
  std::unordered_map<size_t, size_t> later_;  // first mention: later mentions to deliver
  // Filled when a first mention is delivered and emptied at its last repeat, so outcomes, which
  // may carry JSON text, are not all held to the end of the batch.
  std::unordered_map<size_t, BatchOutcome> kept_;
};

// Runs a batch and gives each result to the callback.
concord_status Run(const char* const* paths, size_t count, unsigned jobs,
                   concord_result_callback callback, void* context, Repeats* repeats,
                   const std::function<BatchOutcome(const char* path)>& work, concord_error* err) {
  try {
    const auto on_file = [&](size_t index) {
      // A placeholder: the file is not opened for a repeat, and Deliver overwrites this with the
      // first mention's outcome before the callback sees it.
      if (repeats != nullptr && repeats->IsRepeat(index)) return BatchOutcome{};
      // A null path fails only its own entry; the rest of the batch goes on.
      if (paths[index] == nullptr) return FailedWith(Status::kArgument, "the path is null");
      return work(paths[index]);
    };
    const auto deliver = [&](size_t index, BatchOutcome& outcome) {
      if (repeats != nullptr) repeats->Deliver(index, &outcome);
      // Held in a local so that result.message stays valid during the callback. It is gone once
      // this lambda returns, so a caller that wants the text later must copy it.
      const std::string message =
          outcome.status == Status::kOk ? std::string() : concord::files::CMessage(outcome.message);
      concord_result result{};
      result.index = index;
      result.path = paths[index];
      result.status = static_cast<int>(outcome.status);
      result.message = message.c_str();
      // A null pointer means the text was not produced, which keeps it apart from text that is
      // empty.
      result.json = outcome.has_json ? outcome.json.c_str() : nullptr;
      result.check = outcome.has_check ? outcome.check.c_str() : nullptr;
      result.problems = outcome.problems ? 1 : 0;
      result.changed = outcome.changed ? 1 : 0;
      callback(context, &result);
    };
    // Both lambdas capture this frame by reference, so no work or delivery may outlast this call.
    concord::files::RunBatch(count, concord::files::BatchThreads(jobs, count), on_file, deliver);
  } catch (const std::bad_alloc&) {
    return Report(err, Status::kMemory, "out of memory");
  } catch (const std::exception& e) {
    return Report(err, Status::kInternal, std::string("internal error: ") + e.what());
  } catch (...) {
    return Report(err, Status::kInternal, "internal error");
  }
  return Report(err, Status::kOk, "");
}

// What every batch checks first.
bool CheckPaths(const char* const* paths, size_t count, concord_result_callback callback,
                concord_error* err, concord_status* status) {
  // Null paths with a count of 0 pass: that is an empty batch, not an error.
  if (paths == nullptr && count != 0) {
    *status = Report(err, Status::kArgument, "the paths are null");
    return false;
  }
  if (callback == nullptr) {
    *status = NullArgument(err, "the callback");
    return false;
  }
  // The status is written only on refusal, so callers return it only after a false.
  return true;
}

// The open flags of a batch that writes.
bool WriteOptions(unsigned flags, PhotoFile::Options* options, concord_error* err,
                  concord_status* status) {
  Failure failure;
  if (flags & CONCORD_OPEN_READ_ONLY) {
    *status = Report(err, Status::kArgument,
                     "a batch that changes files opens them for writing: CONCORD_OPEN_READ_ONLY "
                     "is not one of its flags");
    return false;
  }
  if (!concord::files::CheckOpenFlags(flags, concord::files::kKnownOpenFlags, &failure)) {
    *status = Reported(err, failure);
    return false;
  }
  *options = concord::files::OptionsOf(flags);
  return true;
}

// Reads the values, the check or both from one read-only opening. The outcome is filled step by
// step, and a failing step discards it.
BatchOutcome ReadOne(const char* path, const std::string& form, bool values, bool check) {
  PhotoFile::Options options;
  options.read_only = true;
  Failure failure;
  const std::unique_ptr<PhotoFile> photo = PhotoFile::Open(path, options, &failure);
  if (photo == nullptr) return Failed(failure);
  BatchOutcome outcome;
  if (values) {
    if (!photo->ReadJson(form, &outcome.json, &failure)) return Failed(failure);
    outcome.has_json = true;
  }
  if (check) {
    // Failed builds a new outcome, so when the check fails after the values were read, the JSON
    // already read is dropped and the file counts as failed as a whole.
    if (!photo->CheckJson(&outcome.check, &outcome.problems, &failure)) return Failed(failure);
    outcome.has_check = true;
  }
  return outcome;
}

// Opens a file for writing, changes it and saves it.
BatchOutcome ChangeOne(const char* path, const PhotoFile::Options& options,
                       const std::function<bool(PhotoFile&, Failure*)>& change) {
  Failure failure;
  const std::unique_ptr<PhotoFile> photo = PhotoFile::Open(path, options, &failure);
  // The order of the two tests matters: change is not called without an open file. Either step
  // fills the same failure, and a change that fails midway returns before Save.
  if (photo == nullptr || !change(*photo, &failure)) return Failed(failure);
  BatchOutcome outcome;
  // Asked before Save, so it describes what the change did to the open file. If saving then fails,
  // this outcome is dropped for a failed one.
  outcome.changed = photo->Changed();
  if (!photo->Save(&failure)) return Failed(failure);
  return outcome;
}

// A value of concord_write_many checked as concord_set_list checks it, so
// that one no file could take is refused before any file is opened.
bool CheckValue(const concord_value& value, Failure* failure) {
  // Returns false so that each check below can record its message and leave in one statement.
  auto fail = [failure](std::string message) {
    failure->status = Status::kArgument;
    failure->message = std::move(message);
    return false;
  };
  if (value.name == nullptr) return fail("the name is null");
  // Null items with a count of 0 are accepted, since such a value asks for the property to be
  // removed; then only the name is checked.
  if (value.items == nullptr && value.count != 0) return fail("the items are null");
  // All items are tested for null before any is converted, as the conversion below reads through
  // the pointer.
  for (size_t i = 0; i < value.count; ++i) {
    if (value.items[i] == nullptr) return fail("an item is null");
  }
  const concord::tool::Property* property = concord::tool::FindProperty(value.name);
  if (property == nullptr) return fail(concord::tool::NotAProperty(value.name));
  // Two items for a property that is not a list are refused here, while one item passes for either
  // kind.
  if (value.count > 1 && property->kind != concord::tool::ValueKind::kList) {
    return fail(std::string(property->name) + " takes one value; only lists take several");
  }
  for (size_t i = 0; i < value.count; ++i) {
    std::optional<std::u16string> text = concord::tool::FromUtf8(value.items[i]);
    if (!text) return fail(std::string(property->name) + ": the value is not valid UTF-8");
    // The check gets a pointer to a converted copy that is dropped afterwards; the write later
    // passes the caller's own UTF-8 items to Set.
    const std::string refusal = concord::tool::CheckValue(*property, &*text);
    if (!refusal.empty()) return fail(refusal);
  }
  return true;
}

}  // namespace

extern "C" {

concord_status concord_read_many(const char* const* paths, size_t count, unsigned jobs,
                                 const char* form, unsigned flags, concord_result_callback callback,
                                 void* context, concord_error* err) {
  concord_status status = CONCORD_OK;
  if (!CheckPaths(paths, count, callback, err, &status)) return status;
  // A null form is treated as an empty one, which passes the test below and goes on to ReadJson as
  // an empty string.
  const std::string form_name = form == nullptr ? "" : form;
  if (!form_name.empty() && form_name != "xmp" && form_name != "exif" && form_name != "iptc") {
    // The name is the caller's bytes and may be invalid UTF-8, so it is repaired before it goes
    // into the message.
    return Report(
        err, Status::kArgument,
        "the form is xmp, exif or iptc, not '" + concord::tool::RepairUtf8(form_name) + "'");
  }
  // Any bit besides the check bit refuses the whole call before a file is opened.
  if ((flags & ~unsigned{CONCORD_READ_WITH_CHECK}) != 0) {
    return Report(err, Status::kArgument, "unknown read flags: " + std::to_string(flags));
  }
  const bool check = (flags & CONCORD_READ_WITH_CHECK) != 0;
  // No Repeats here: files are opened read-only, so one named twice is simply read twice.
  return Run(
      paths, count, jobs, callback, context, nullptr,
      [&](const char* path) { return ReadOne(path, form_name, true, check); }, err);
}

concord_status concord_check_many(const char* const* paths, size_t count, unsigned jobs,
                                  concord_result_callback callback, void* context,
                                  concord_error* err) {
  concord_status status = CONCORD_OK;
  if (!CheckPaths(paths, count, callback, err, &status)) return status;
  return Run(
      paths, count, jobs, callback, context, nullptr,
      [](const char* path) { return ReadOne(path, "", false, true); }, err);
}

concord_status concord_sync_many(const char* const* paths, size_t count, unsigned jobs,
                                 unsigned open_flags, unsigned mode,
                                 concord_result_callback callback, void* context,
                                 concord_error* err) {
  concord_status status = CONCORD_OK;
  if (!CheckPaths(paths, count, callback, err, &status)) return status;
  PhotoFile::Options options;
  if (!WriteOptions(open_flags, &options, err, &status)) return status;
  if (mode != 0 && mode != 1) {
    return Report(err, Status::kArgument,
                  "the mode is 0 (drop IPTC) or 1 (keep IPTC), not " + std::to_string(mode));
  }
  // Run handles its own exceptions; this block is for Repeats, which allocates before Run starts.
  try {
    Repeats repeats(paths, count);
    return Run(
        paths, count, jobs, callback, context, &repeats,
        [&](const char* path) {
          return ChangeOne(path, options, [mode](PhotoFile& photo, Failure* failure) {
            return photo.Sync(mode, failure);
          });
        },
        err);
  } catch (const std::bad_alloc&) {
    return Report(err, Status::kMemory, "out of memory");
  }
}

concord_status concord_write_many(const char* const* paths, size_t count, unsigned jobs,
                                  unsigned open_flags, const concord_value* values,
                                  size_t value_count, concord_result_callback callback,
                                  void* context, concord_error* err) {
  concord_status status = CONCORD_OK;
  if (!CheckPaths(paths, count, callback, err, &status)) return status;
  PhotoFile::Options options;
  if (!WriteOptions(open_flags, &options, err, &status)) return status;
  if (values == nullptr && value_count != 0) {
    return Report(err, Status::kArgument, "the values are null");
  }
  try {
    // The first bad value ends the call, with no file opened and no callback made.
    for (size_t i = 0; i < value_count; ++i) {
      Failure failure;
      if (!CheckValue(values[i], &failure)) return Reported(err, failure);
    }
    // One closure serves all threads. It only reads the caller's values, which must therefore stay
    // unchanged until the call returns.
    const auto change = [&](PhotoFile& photo, Failure* failure) {
      for (size_t i = 0; i < value_count; ++i) {
        const concord_value& value = values[i];
        // A count of 0 removes the property; a count of 2 sets it from a vector of two strings.
        // Values are applied in the order given, so with a name given twice the later one acts on
        // the result of the earlier.
        const bool done =
            value.count == 0
                ? photo.Remove(value.name, failure)
                : photo.Set(value.name,
                            std::vector<std::string>(value.items, value.items + value.count),
                            failure);
        // Stopping here makes ChangeOne return without saving, so values already applied to this
        // file are not saved either.
        if (!done) return false;
      }
      return true;
    };
    Repeats repeats(paths, count);
    return Run(
        paths, count, jobs, callback, context, &repeats,
        [&](const char* path) { return ChangeOne(path, options, change); }, err);
  } catch (const std::bad_alloc&) {
    return Report(err, Status::kMemory, "out of memory");
  }
}

}  // extern "C"
