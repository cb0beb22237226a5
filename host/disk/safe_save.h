// SPDX-License-Identifier: MIT
// Replacing a file so that a failure or a crash at any step leaves either
// the whole old file or the whole new one. The new content goes into a
// temporary file in the same directory (without a name while it is
// written, so a killed run leaves nothing behind), takes the original's
// owner, permissions, ACLs and extended attributes, is flushed to the disk,
// and only then takes the original's place by rename; the directory is
// flushed once for a run's saves (directory_sync). A file with several links keeps its inode, so
// every name sees the change: the complete, flushed new content is first kept in a journal beside
// it, then written through the file's own inode and flushed, and the journal removed; a crash in
// between leaves the complete journal, which the next open of the file replays (save_journal).
#ifndef CONCORD_HOST_SAFE_SAVE_H_
#define CONCORD_HOST_SAFE_SAVE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/disk/new_file.h"
#include "host/disk/source_file.h"

namespace concord::disk {

struct SaveOptions {
  // The new file gets the original's access and modification times; by
  // default a save is a modification like any other.
  bool preserve_modification_time = false;
};

// Replaces the file source was opened from (a symbolic link is followed:
// its target is replaced) with content, whose copies are read from source.
// When the file no longer has source's identity (another program changed
// it since it was read), nothing is written. On success *replacement is the
// new file, open and locked as the source was, or null when the file was
// written through its own inode (source is then refreshed and still names
// it). On failure returns false with a plain-words reason and leaves the
// file as it was and no temporary file behind, except after a failure
// while writing through a file's inode, which the reason tells of.
bool ReplaceFileSafely(SourceFile& source, const NewFileContent& content,
                       const SaveOptions& options, std::unique_ptr<SourceFile>* replacement,
                       std::string* reason);

// A replacement in two halves, so that a batch of saves can flush its new
// files together: StageReplacement makes the new file beside the old one
// (unnamed while the file system allows; the old file is not touched);
// Flush (from any thread) writes its content, gives it the original's
// owner, permissions, ACLs and attributes and puts it on the disk, so the
// content's bytes must live until Flush is done; Commit, after Flush, checks that
// the file is still the one read and puts the new one in its place, as
// ReplaceFileSafely does. Destroyed before a successful Commit, the new
// file is removed. source must outlive the staged replacement, and stays
// open and locked until Commit is done: the lock is what makes a second
// writer wait.
class StagedReplacement {
 public:
  ~StagedReplacement();
  StagedReplacement(const StagedReplacement&) = delete;
  StagedReplacement& operator=(const StagedReplacement&) = delete;

  // The new file's size.
  uint64_t Size() const;
  bool Flush(std::string* reason);
  bool Commit(std::unique_ptr<SourceFile>* replacement, std::string* reason);

 private:
  friend bool StageReplacement(SourceFile&, const NewFileContent&, const SaveOptions&,
                               std::unique_ptr<StagedReplacement>*, std::string*);
  StagedReplacement();
  bool Write(std::string* reason);
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

bool StageReplacement(SourceFile& source, const NewFileContent& content, const SaveOptions& options,
                      std::unique_ptr<StagedReplacement>* staged, std::string* reason);

// The same for content held whole in memory (the formats read whole: PNG,
// WebP, XMP sidecars). When expected is given and the file no longer has
// that identity, nothing is written. On success identity (when given)
// receives the new file's identity.
bool ReplaceFileSafely(const std::string& path, std::span<const uint8_t> bytes,
                       const FileIdentity* expected, FileIdentity* identity, std::string* reason);

// A whole file read into memory, for the formats read whole. False, with a
// plain-words reason, when the path is not a readable regular file; a FIFO
// is not waited on.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, FileIdentity* identity,
                   std::string* reason);

}  // namespace concord::disk

#endif  // CONCORD_HOST_SAFE_SAVE_H_
