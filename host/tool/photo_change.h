// SPDX-License-Identifier: MIT
// One change of one opened photo, the same for the concord command and the
// files library: the policy's rules selected for the file's format and the
// request's mode, a snapshot of every form, the change made in memory (see
// reconcile.h: another program's IPTC edit carried over first, then the
// edits or removals, the synchronisation and the stamp), a second snapshot,
// and what differs between the two, which decides whether a save has
// anything to write. Saving is the last step, or is skipped.
#ifndef CONCORD_HOST_TOOL_PHOTO_CHANGE_H_
#define CONCORD_HOST_TOOL_PHOTO_CHANGE_H_

#include <string>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/tool/change_request.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/policy_session.h"
#include "host/tool/reconcile.h"

namespace concord::tool {

class PhotoChange {
 public:
  // Runs the request on the store. False, with *reason (one line, what
  // failed), when the policy has no rules for the file, a form cannot be
  // read, or a step fails; the store may then hold a part of the change
  // and must not be saved.
  bool Run(const ChangeRequest& request, PolicySession& policy, store::ExivStore& store,
           std::string* reason);

  const FileSnapshot& Before() const { return before_; }
  const FileSnapshot& After() const { return after_; }
  const InMemoryChange& Steps() const { return steps_; }
  // What a save writes beyond the modification stamp.
  const SnapshotChanges& Changes() const { return changes_; }
  // The file holds IPTC resources more than once, which a save folds into
  // one: reason enough to save.
  bool FoldsDuplicates() const { return duplicates_; }
  bool NeedsSave() const { return !changes_.Empty() || duplicates_; }
  // One line per property and form that changes, the stamp included.
  std::vector<std::string> Describe() const;
  // Lets go of the two snapshots (every value of every form, twice) and of
  // the values in Changes(), which a save does not need: Before and After
  // are empty afterwards, Changes() names the properties only.
  void DropSnapshots();

 private:
  FileSnapshot before_;
  FileSnapshot after_;
  InMemoryChange steps_;
  SnapshotChanges changes_;
  bool duplicates_ = false;
};

// The last step of a change: nothing happens when needed is false (kDone);
// otherwise the store is saved (kDone), or with stage only staged (kStaged:
// the caller's batch of saves flushes and finishes it). kFailed with
// *reason, the file as it was.
store::ExivStore::SaveStep SaveOrSkip(store::ExivStore& store, bool needed, bool stage,
                                      std::string* reason);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_PHOTO_CHANGE_H_
