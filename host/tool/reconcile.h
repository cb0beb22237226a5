// SPDX-License-Identifier: MIT
// The in-memory steps of the commands that change files (write, remove,
// sync) and the rule that nothing is lost on the way:
//  - when the stored IPTC digest does not match the IIM data (another
//    program changed IPTC), every property whose forms disagree is first
//    brought into step from the form the policy's read trusts, and the
//    digest refreshed, before the user's change is made; sync does this
//    for every file;
//  - then the edits, the policy's Synchronize, and an explicit ModifyDate
//    again (Synchronize stamps the current time).
// Whether the result is saved, and where, is the caller's business.
#ifndef CONCORD_HOST_TOOL_RECONCILE_H_
#define CONCORD_HOST_TOOL_RECONCILE_H_

#include <string>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/tool/change_request.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/policy_session.h"

namespace concord::tool {

// Brings every property whose forms disagree into step; now is a snapshot
// of the store as it is (the one taken before any change: reading every
// form again would only repeat it). The names of the properties it
// rewrote are appended to *changed. False with *reason on failure.
// Properties in leave are passed over.
bool BringIntoStep(PolicySession& policy, store::ExivStore& store, const FileSnapshot& now,
                   std::vector<std::string>* changed, std::string* reason,
                   const std::vector<const Property*>& leave = {});

struct InMemoryChange {
  bool ok = false;
  std::string why;  // when not ok: one line, what failed
  // The properties brought into step before the edits, and whether that
  // was because another program had changed IPTC.
  std::vector<std::string> brought;
  bool iptc_changed_elsewhere = false;
  // sync in mode 1 dropped a digest that had no IIM block to describe.
  bool orphan_digest_removed = false;
  // Every form as the change leaves them.
  FileSnapshot after;
};

// Runs the command's steps on the opened store, whose policy has been
// selected with the command's mode and the file's format; before is the
// store's snapshot as opened. A write or removal leaves the file as a sync
// would, the forms of every property in step (a removed one absent), and
// a sync settles in one pass. On failure the store holds a part of the
// change and must not be saved.
InMemoryChange ChangeInMemory(const ChangeRequest& request, PolicySession& policy,
                              store::ExivStore& store, const FileSnapshot& before);

// Whether a change of ModifyDate is a reason to save: every change stamps
// it, so it counts only when the user wrote it, or when its forms
// disagreed before (the stamp brings them into step, which must be saved).
// A file whose changes go to a sidecar has only XMP to write: the stamp
// never reaches the original's Exif, and saving it again would only
// rewrite the sidecar on every sync.
bool ModifyDateCounts(const ChangeRequest& request, const FileSnapshot& before, bool sidecar);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_RECONCILE_H_
