// SPDX-License-Identifier: MIT
#include "host/tool/modify_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "host/disk/save_journal.h"
#include "host/store/exiv_store.h"
#include "host/tool/file_copies.h"
#include "host/tool/messages.h"
#include "host/tool/photo_change.h"
#include "host/tool/save_batch.h"
#include "host/tool/sidecar_notes.h"
#include "host/tool/text.h"

namespace concord::tool {
namespace {

// Carries a command through for one file, from opening it to the line reported about it. Run opens
// the file or its -o copy, takes a snapshot, changes the store in memory, takes a second snapshot
// and lets the difference decide whether to save. Its results come from Failed, Done or
// WouldChange, which hand over the notes and warnings gathered so far. OutputCopy deletes the copy
// unless told to keep it, so early returns need no cleanup. In a batch the store may leave with
// the outcome, its save still to be finished.
std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Trailing slashes go first, so "a/b/" gives "b". A path without a slash comes back whole, and "/"
// gives an empty string.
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
    // The directories made for it, if nothing else went into them.
    if (!kept_) {
      for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());
    }
  }
  // Makes the directories of to that are missing below root, then the copy.
  bool Make(const std::string& from, const std::string& to, std::string root, std::string* reason) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    for (size_t slash = to.find('/', root.size() + 1); slash != std::string::npos;
         slash = to.find('/', slash + 1)) {
      const std::string dir = to.substr(0, slash);
      if (mkdir(dir.c_str(), 0777) == 0) {
        made_.push_back(dir);
      } else if (errno != EEXIST) {
        *reason = "cannot make the directory " + dir + ": " + std::strerror(errno);
        return false;
      }
    }
    bool exists = false;
    if (!CopyToNewFile(from, to, &exists, reason)) return false;
    path_ = to;
    return true;
  }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  std::vector<std::string> made_;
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

// The default stands for a sync, here and in UnchangedWords, so a further modifying command needs
// a case of its own in both.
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

// One file through the command's steps: the -o copy, the store opened for
// writing, the change (PhotoChange), then according to what it found the
// file left alone, the dry run's report, or the backup and the save.
class FileChange {
 public:
  FileChange(const CommandLine& line, const ChangeRequest& request, PolicySession& policy,
             const std::string& file, SaveBatch* batch)
      : line_(line),
        request_(request),
        policy_(policy),
        file_(file),
        shown_(ShownName(file)),
        batch_(batch) {}

  FileOutcome Run() {
    if (line_.preserve_mtime) times_ = ReadTimes(file_);
    if (std::optional<FileOutcome> refused = PrepareOutput()) return std::move(*refused);
    if (std::optional<FileOutcome> refused = Open()) return std::move(*refused);
    std::string reason;
    if (!change_.Run(request_, policy_, *store_, &reason)) return Failed(reason, true);
    // What a program wrote wrongly is left as it is, and said: "unchanged"
    // is not to be taken for "in step".
    for (const PropertyForms& forms : change_.Before().properties) {
      if (!forms.faulty) continue;
      for (const std::string& problem : forms.problems)
        warnings_.push_back(shown_ + ": warning: " + forms.property->name + ": " +
                            OneLine(problem));
    }
    if (line_.verbose) {
      const FileSnapshot& before = change_.Before();
      Note(std::string("IPTC digest ") + store::DigestStateName(before.digest) +
           (before.has_iptc ? "" : " (no IPTC data)"));
    }
    if (!change_.NeedsSave()) return Unchanged();
    // Only a dry run and --verbose show the changes: a line holds the
    // values, and is not made to be held through the save for nothing.
    std::vector<std::string> lines;
    if (line_.dry_run || line_.verbose) lines = change_.Describe();
    if (line_.dry_run) return WouldChange(lines);
    // The save needs only the store: a large value is then held once less.
    change_.DropSnapshots();
    return Save(lines);
  }

 private:
  // With -o, the copy the change works on (a dry run only checks that its
  // name is free). Nothing when all is well.
  std::optional<FileOutcome> PrepareOutput() {
    if (!line_.output) return std::nullopt;
    target_ = OutputPathFor(line_, file_);
    if (!line_.dry_run) {
      // The copy is of the file as a finished save left it.
      std::vector<std::string> finished;
      disk::FinishInterruptedSave(file_, false, &finished);
      for (const std::string& note : finished)
        warnings_.push_back(shown_ + ": warning: " + OneLine(note));
      std::string reason;
      const std::string root = line_.output_is_directory ? *line_.output : std::string();
      if (!copy_.Make(file_, target_, root, &reason)) return Failed(reason, false);
    } else if (access(target_.c_str(), F_OK) == 0) {
      return Failed(ShownName(target_) + " exists already, and concord never overwrites a file",
                    false);
    }
    return std::nullopt;
  }

  // The store, held locked until it is released: a second concord writing
  // the file waits, then reads what this one saved.
  std::optional<FileOutcome> Open() {
    const std::string& opened = line_.output && !line_.dry_run ? target_ : file_;
    store::StoreOptions options = line_.store;
    if (!line_.dry_run) options.purpose = store::OpenFor::kWriting;
    std::string reason;
    store_ = store::OpenExivStore(opened, options, &reason);
    if (store_ == nullptr) return Failed("cannot open: " + reason, false);
    FileOutcome sidecar_lines;
    AddSidecarLines(shown_, *store_, line_.verbose, &sidecar_lines);
    warnings_.insert(warnings_.end(), sidecar_lines.errors.begin(), sidecar_lines.errors.end());
    notes_.insert(notes_.end(), sidecar_lines.notes.begin(), sidecar_lines.notes.end());
    if (store_->WritesSidecar() && line_.output) {
      return Failed(
          "-o cannot be used for a file that is never written (its changes go to an XMP "
          "sidecar)",
          false);
    }
    sidecar_existed_ = store_->SidecarExists();
    return std::nullopt;
  }

  FileOutcome Unchanged() {
    if (line_.output && !line_.dry_run) {
      std::string reason;
      if (line_.preserve_mtime && times_ && !SetTimes(target_, *times_, &reason)) {
        return Failed(reason, true);
      }
      copy_.Keep();
    }
    return Done(
        FileStatus::kUnchanged,
        std::string(UnchangedWords(line_.kind)) +
            (line_.output && !line_.dry_run ? "; copied to " + ShownName(target_) : std::string()));
  }

  // A file whose changes go to a sidecar is never written: the sidecar,
  // when there is one already, is what a backup keeps. Nothing when all is
  // well.
  std::optional<FileOutcome> KeepBackupIfAsked(std::string* note) {
    const std::string& written = WrittenFile();
    if (!line_.backup || (store_->WritesSidecar() && !sidecar_existed_)) return std::nullopt;
    std::string reason;
    switch (KeepBackup(written, &reason)) {
      case Backup::kMade:
        backup_made_ = true;
        *note = std::string(store_->WritesSidecar() ? "; the sidecar as it was is kept as "
                                                    : "; the original is kept as ") +
                ShownName(BackupName(written));
        break;
      case Backup::kKept:
        *note = "; the existing backup " + ShownName(BackupName(written)) + " was kept as it is";
        break;
      case Backup::kFailed:
        return Failed("cannot keep a backup: " + reason, true);
    }
    return std::nullopt;
  }

  // A batch flushes the new file with others' and finishes the save; what
  // must follow a finished save (the -o copy kept, a backup dropped on
  // failure, the times set) needs a save of its own.
  FileOutcome Save(const std::vector<std::string>& lines) {
    std::string backup_note;
    if (std::optional<FileOutcome> refused = KeepBackupIfAsked(&backup_note))
      return std::move(*refused);
    const bool stage = batch_ != nullptr && !line_.output && !line_.backup && !line_.preserve_mtime;
    std::string reason;
    const store::ExivStore::SaveStep step = SaveOrSkip(*store_, true, stage, &reason);
    if (step == store::ExivStore::SaveStep::kFailed) {
      if (backup_made_) unlink(BackupName(WrittenFile()).c_str());
      return Failed("cannot save: " + reason, true);
    }
    copy_.Keep();
    if (line_.verbose) {
      for (const std::string& each : lines) Note("wrote " + each);
    }
    FileOutcome outcome = Done(FileStatus::kChanged,
                               Summary() + SidecarSummary(*store_, sidecar_existed_) + backup_note);
    if (step == store::ExivStore::SaveStep::kStaged) {
      outcome.staged = std::make_unique<StagedStore>(std::move(store_));
      return outcome;
    }
    if (line_.preserve_mtime && times_ &&
        !SetTimes(line_.output ? target_ : file_, *times_, &reason)) {
      outcome.failed = true;
      outcome.errors.push_back(shown_ + ": saved, but " + OneLine(reason));
    }
    return outcome;
  }

  const std::string& WrittenFile() const {
    return store_->WritesSidecar() ? store_->SidecarPath() : file_;
  }

  std::string Summary() const {
    const InMemoryChange& steps = change_.Steps();
    std::string text = DoneWord(line_.kind);
    if (line_.output) text += " to " + ShownName(target_);
    if (!steps.brought.empty()) {
      text += steps.iptc_changed_elsewhere
                  ? "; IPTC had been changed by another program, so first brought into step: " +
                        Join(steps.brought)
                  : "; brought into step: " + Join(steps.brought);
    }
    if (change_.Changes().iptc_removed) text += "; IPTC and its digest removed";
    if (change_.Changes().xmp_dates_moved) {
      text += "; XMP dates moved to photoshop:DateCreated and xmp:CreateDate";
    }
    if (steps.orphan_digest_removed) text += "; the IPTC digest without IPTC data removed";
    if (change_.FoldsDuplicates()) text += "; duplicate IPTC resources folded into one";
    return text;
  }

  void Note(const std::string& text) { notes_.push_back(shown_ + ": " + text); }

  FileOutcome Done(FileStatus status, const std::string& text) {
    FileOutcome outcome;
    outcome.status = status;
    outcome.notes = std::move(notes_);
    outcome.errors = std::move(warnings_);
    if (!line_.quiet) {
      outcome.has_output = true;
      outcome.output = shown_ + ": " + text + "\n";
    }
    return outcome;
  }

  FileOutcome WouldChange(const std::vector<std::string>& lines) {
    FileOutcome outcome;
    outcome.status = FileStatus::kWouldChange;
    outcome.notes = std::move(notes_);
    outcome.errors = std::move(warnings_);
    outcome.has_output = true;
    outcome.output = shown_ + ": would change (--dry-run: nothing saved):\n";
    for (const std::string& each : lines) outcome.output += "  " + each + "\n";
    return outcome;
  }

  FileOutcome Failed(const std::string& reason, bool opened) {
    FileOutcome outcome;
    outcome.status = FileStatus::kFailed;
    outcome.failed = true;
    outcome.notes = std::move(notes_);
    outcome.errors = std::move(warnings_);
    outcome.errors.push_back(shown_ + ": " + OneLine(reason) +
                             (opened ? "; the file was not changed" : ""));
    return outcome;
  }

  const CommandLine& line_;
  const ChangeRequest& request_;
  PolicySession& policy_;
  const std::string& file_;
  const std::string shown_;  // as plain text shows it
  SaveBatch* batch_;

  std::optional<FileTimes> times_;
  std::string target_;  // the -o copy's name
  OutputCopy copy_;
  store::ExivStorePtr store_;
  bool sidecar_existed_ = false;
  bool backup_made_ = false;
  PhotoChange change_;
  std::vector<std::string> notes_;
  std::vector<std::string> warnings_;  // the store's, for standard error
};

}  // namespace

std::string OutputPathFor(const CommandLine& line, const std::string& file) {
  if (!line.output) return file;
  if (!line.output_is_directory) return *line.output;
  std::string dir = *line.output;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // A file found in a walked directory keeps its place below it.
  std::string relative = BaseName(file);
  size_t longest = 0;
  for (std::string root : line.walked_directories) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const std::string prefix = root == "/" ? root : root + "/";
    if (prefix.size() > longest && file.size() > prefix.size() &&
        file.compare(0, prefix.size(), prefix) == 0) {
      longest = prefix.size();
      relative = file.substr(prefix.size());
    }
  }
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  return dir + "/" + relative;
}

ChangeRequest RequestOf(const CommandLine& line) {
  ChangeRequest request;
  request.kind = line.kind;
  request.mode = line.mode;
  request.form = line.form;
  request.edits = line.edits;
  request.removals = line.removals;
  return request;
}

FileOutcome ModifyFile(const CommandLine& line, const ChangeRequest& request, PolicySession& policy,
                       const std::string& file, SaveBatch* batch) {
  return FileChange(line, request, policy, file, batch).Run();
}

}  // namespace concord::tool
