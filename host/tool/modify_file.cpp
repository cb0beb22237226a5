// SPDX-License-Identifier: MIT
#include "host/tool/modify_file.h"

#include <unistd.h>

#include <optional>

#include "host/store/exiv_store.h"
#include "host/tool/file_copies.h"
#include "host/tool/form_compare.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/messages.h"
#include "host/tool/reconcile.h"
#include "host/tool/save_batch.h"
#include "host/tool/sidecar_notes.h"

namespace concord::tool {
namespace {

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string BaseName(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The -o copy: removed again unless the change succeeded.
class OutputCopy {
 public:
  OutputCopy() = default;
  OutputCopy(const OutputCopy&) = delete;
  OutputCopy& operator=(const OutputCopy&) = delete;
  ~OutputCopy() {
    if (!path_.empty() && !kept_) unlink(path_.c_str());
  }
  bool Make(const std::string& from, const std::string& to, std::string* reason) {
    bool exists = false;
    if (!CopyToNewFile(from, to, &exists, reason)) return false;
    path_ = to;
    return true;
  }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// A store whose save is staged; holds it, and so the original's lock, until
// the batch is done with it.
class StagedStore final : public StagedSave {
 public:
  explicit StagedStore(store::ExivStorePtr store) : store_(std::move(store)) {}
  uint64_t Bytes() const override { return store_->StagedBytes(); }
  bool Flush(std::string* reason) override { return store_->FlushStaged(reason); }
  bool Finish(std::string* reason) override { return store_->FinishSave(reason); }

 private:
  store::ExivStorePtr store_;
};

const char* DoneWord(CommandKind kind) {
  switch (kind) {
    case CommandKind::kWrite:
      return "written";
    case CommandKind::kRemove:
      return "removed";
    default:
      return "synchronised";
  }
}

const char* UnchangedWords(CommandKind kind) {
  switch (kind) {
    case CommandKind::kWrite:
      return "unchanged (it holds these values already)";
    case CommandKind::kRemove:
      return "nothing to remove";
    default:
      return "unchanged (its forms are in step already)";
  }
}

class FileChange {
 public:
  FileChange(const CommandLine& line, PolicySession& policy, const std::string& file)
      : line_(line), policy_(policy), file_(file) {}

  FileOutcome Run() {
    const std::optional<FileTimes> times = ReadTimes(file_);
    std::string target = file_;
    OutputCopy copy;
    if (line_.output) {
      target = OutputPathFor(line_, file_);
      if (!line_.dry_run) {
        std::string why;
        if (!copy.Make(file_, target, &why)) return Failed(why, false);
      } else if (access(target.c_str(), F_OK) == 0) {
        return Failed(target + " exists already, and concord never overwrites a file", false);
      }
    }
    const std::string& opened = line_.output && !line_.dry_run ? target : file_;

    std::string reason;
    // Held locked until the store is released: a second concord writing the
    // file waits, then reads what this one saved.
    store::StoreOptions options = line_.store;
    if (!line_.dry_run) options.purpose = store::OpenFor::kWriting;
    store::ExivStorePtr store = store::OpenExivStore(opened, options, &reason);
    if (store == nullptr) return Failed("cannot open: " + reason, false);
    FileOutcome sidecar_lines;
    AddSidecarLines(file_, *store, line_.verbose, &sidecar_lines);
    warnings_ = std::move(sidecar_lines.errors);
    notes_.insert(notes_.end(), sidecar_lines.notes.begin(), sidecar_lines.notes.end());
    if (store->WritesSidecar() && line_.output) {
      return Failed(
          "-o cannot be used for a file that is never written (its changes go to an XMP "
          "sidecar)",
          false);
    }
    const bool sidecar_existed = store->SidecarExists();
    const int32_t hr = policy_.Select(line_.mode, store->GetFormatCode());
    if (CMX_FAILED(hr)) {
      return Failed("the policy has no rules for this file: " + DescribeFailure(hr, nullptr), true);
    }

    SnapshotResult before = TakeSnapshot(policy_, *store);
    if (CMX_FAILED(before.code)) return Failed(before.why, true);
    if (line_.verbose) {
      Note(std::string("IPTC digest ") + store::DigestStateName(before.snapshot.digest) +
           (before.snapshot.has_iptc ? "" : " (no IPTC data)"));
    }
    const InMemoryChange change = ChangeInMemory(line_, policy_, *store, before.snapshot);
    if (!change.ok) return Failed(change.why, true);
    SnapshotResult after = TakeSnapshot(policy_, *store);
    if (CMX_FAILED(after.code)) return Failed(after.why, true);

    const SnapshotChanges changes =
        Differences(before.snapshot, after.snapshot,
                    ModifyDateCounts(line_, before.snapshot, store->WritesSidecar()));
    // Duplicate IPTC resources are folded into one by a save, which they
    // are reason enough for.
    duplicates_ = !store->Duplicates().empty();
    if (changes.Empty() && !duplicates_) {
      if (line_.output && !line_.dry_run) {
        if (line_.preserve_mtime && times && !SetTimes(target, *times, &reason)) {
          return Failed(reason, true);
        }
        copy.Keep();
      }
      return Done(FileStatus::kUnchanged,
                  std::string(UnchangedWords(line_.kind)) +
                      (line_.output && !line_.dry_run ? "; copied to " + target : std::string()));
    }
    // What is shown includes the new stamp, which the save brings with it.
    const std::vector<std::string> lines = DescribeChanges(
        Differences(before.snapshot, after.snapshot, true), before.snapshot, after.snapshot);
    if (line_.dry_run) return WouldChange(lines);

    std::string backup_note;
    bool backup_made = false;
    // A file whose changes go to a sidecar is never written: the sidecar,
    // when there is one already, is what a backup keeps.
    const std::string& written = store->WritesSidecar() ? store->SidecarPath() : file_;
    if (line_.backup && (!store->WritesSidecar() || sidecar_existed)) {
      switch (KeepBackup(written, &reason)) {
        case Backup::kMade:
          backup_made = true;
          backup_note = std::string(store->WritesSidecar() ? "; the sidecar as it was is kept as "
                                                           : "; the original is kept as ") +
                        BackupName(written);
          break;
        case Backup::kKept:
          backup_note = "; the existing backup " + BackupName(written) + " was kept as it is";
          break;
        case Backup::kFailed:
          return Failed("cannot keep a backup: " + reason, true);
      }
    }
    // A batch flushes the new file with others' and finishes the save; what
    // must follow a finished save (the -o copy kept, a backup dropped on
    // failure, the times set) is done here, with a save of its own.
    const bool stage =
        SaveBatch::Active() && !line_.output && !line_.backup && !line_.preserve_mtime;
    bool staged = false;
    if (stage) {
      switch (store->StageSave(&reason)) {
        case store::ExivStore::SaveStep::kFailed:
          return Failed("cannot save: " + reason, true);
        case store::ExivStore::SaveStep::kDone:
          break;
        case store::ExivStore::SaveStep::kStaged:
          staged = true;
          break;
      }
    } else if (!store->Save(&reason)) {
      if (backup_made) unlink(BackupName(written).c_str());
      return Failed("cannot save: " + reason, true);
    }
    copy.Keep();
    if (line_.verbose) {
      for (const std::string& each : lines) Note("wrote " + each);
    }
    FileOutcome outcome =
        Done(FileStatus::kChanged, Summary(change, changes, target) +
                                       SidecarSummary(*store, sidecar_existed) + backup_note);
    if (staged) {
      outcome.staged = std::make_unique<StagedStore>(std::move(store));
      return outcome;
    }
    if (line_.preserve_mtime && times && !SetTimes(target, *times, &reason)) {
      outcome.failed = true;
      outcome.errors.push_back(file_ + ": saved, but " + reason);
    }
    return outcome;
  }

 private:
  std::string Summary(const InMemoryChange& change, const SnapshotChanges& changes,
                      const std::string& target) const {
    std::string text = DoneWord(line_.kind);
    if (line_.output) text += " to " + target;
    if (!change.brought.empty()) {
      text += change.iptc_changed_elsewhere
                  ? "; IPTC had been changed by another program, so first brought into step: " +
                        Join(change.brought)
                  : "; brought into step: " + Join(change.brought);
    }
    if (changes.iptc_removed) text += "; IPTC and its digest removed";
    if (change.orphan_digest_removed) text += "; the IPTC digest without IPTC data removed";
    if (duplicates_) text += "; duplicate IPTC resources folded into one";
    return text;
  }

  void Note(const std::string& text) { notes_.push_back(file_ + ": " + text); }

  FileOutcome Done(FileStatus status, const std::string& text) {
    FileOutcome outcome;
    outcome.status = status;
    outcome.notes = std::move(notes_);
    outcome.errors = std::move(warnings_);
    if (!line_.quiet) {
      outcome.has_output = true;
      outcome.output = file_ + ": " + text + "\n";
    }
    return outcome;
  }

  FileOutcome WouldChange(const std::vector<std::string>& lines) {
    FileOutcome outcome;
    outcome.status = FileStatus::kWouldChange;
    outcome.notes = std::move(notes_);
    outcome.errors = std::move(warnings_);
    outcome.has_output = true;
    outcome.output = file_ + ": would change (--dry-run: nothing saved):\n";
    for (const std::string& each : lines) outcome.output += "  " + each + "\n";
    return outcome;
  }

  FileOutcome Failed(const std::string& why, bool opened) {
    FileOutcome outcome;
    outcome.status = FileStatus::kFailed;
    outcome.failed = true;
    outcome.notes = std::move(notes_);
    outcome.errors = std::move(warnings_);
    outcome.errors.push_back(file_ + ": " + why + (opened ? "; the file was not changed" : ""));
    return outcome;
  }

  const CommandLine& line_;
  PolicySession& policy_;
  const std::string& file_;
  std::vector<std::string> notes_;
  std::vector<std::string> warnings_;  // the store's, for standard error
  bool duplicates_ = false;
};

}  // namespace

std::string OutputPathFor(const CommandLine& line, const std::string& file) {
  if (!line.output) return file;
  if (!line.output_is_directory) return *line.output;
  std::string dir = *line.output;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + BaseName(file);
}

FileOutcome ModifyFile(const CommandLine& line, PolicySession& policy, const std::string& file) {
  return FileChange(line, policy, file).Run();
}

}  // namespace concord::tool
