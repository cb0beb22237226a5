// SPDX-License-Identifier: MIT
#include "host/tool/reconcile.h"

#include <algorithm>

#include "host/tool/digest_refresh_store.h"
#include "host/tool/form_compare.h"
#include "host/tool/messages.h"
#include "host/tool/property_io.h"
#include "host/tool/structured_property.h"

namespace concord::tool {
namespace {

// Each pass can only create a form the file lacked (the stamp's Exif, the
// XMP a property created) and fill it: a few settle every file.
constexpr int kMostPasses = 3;

InMemoryChange Refused(InMemoryChange change, std::string why) {
  change.ok = false;
  change.why = std::move(why);
  return change;
}

bool Removed(const ChangeRequest& request, const Property& property) {
  return std::find(request.removals.begin(), request.removals.end(), &property) !=
         request.removals.end();
}

bool Edited(const ChangeRequest& request, const Property& property) {
  return std::any_of(request.edits.begin(), request.edits.end(),
                     [&](const Edit& edit) { return edit.property == &property; });
}

// Whether the change is to bring the property into step: one it wrote, one
// whose forms agreed before it (a form it created lacks the value), and
// every one for a sync. A removed one stays removed, and a disagreement the
// file already had is left to sync.
bool Settles(const ChangeRequest& request, const FileSnapshot& before, const Property& property) {
  if (Removed(request, property)) return false;
  // A sidecar carries the photo's metadata for the original, which no change
  // reaches: a change gives it every value it lacks.
  const PropertyForms& was = before.Of(property);
  return request.kind == CommandKind::kSync || Edited(request, property) || was.only_xmp_changes ||
         AllFormsAgree(was);
}

void Note(std::vector<std::string>* names, const char* name) {
  if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
}

}  // namespace

bool BringIntoStep(PolicySession& policy, store::ExivStore& store, const FileSnapshot& now,
                   std::vector<std::string>* changed, std::string* reason,
                   const std::vector<const Property*>& leave) {
  const Comparison comparison = CompareSnapshot(now);
  for (const Disagreement& disagreement : comparison.disagreements) {
    const Property& property = *disagreement.property;
    if (std::find(leave.begin(), leave.end(), &property) != leave.end()) continue;
    if (IsStructured(property)) {
      if (!BringStructuredIntoStep(policy, store, property, reason)) return false;
      Note(changed, property.name);
      continue;
    }
    if (!ReconciledByPolicy(property)) {
      if (!FollowHostCopies(store, property, reason)) return false;
      Note(changed, property.name);
      continue;
    }
    // The policy's read picks the value to keep (the first directory's
    // copyright when it is the only one); writing it through XMP spreads it
    // to the other forms.
    const ReadResult read = ReadProperty(policy, store, property, Form::kXmp);
    if (CMX_FAILED(read.code)) {
      *reason = "cannot read " + std::string(property.name) +
                " to bring it into step: " + DescribeFailure(read.code, &property, Form::kXmp);
      return false;
    }
    if (!WriteBack(policy, store, property, read.value, reason)) return false;
    Note(changed, property.name);
  }
  return true;
}

InMemoryChange ChangeInMemory(const ChangeRequest& request, PolicySession& policy,
                              store::ExivStore& store, const FileSnapshot& before) {
  InMemoryChange change;
  std::string reason;
  // Another program's IPTC edit is carried into the other forms before
  // anything refreshes the digest that reveals it. A read-only original's
  // digest cannot be refreshed: carried over on every change, the stale
  // IPTC would undo the sidecar's earlier edits, so it is left to sync.
  change.iptc_changed_elsewhere = !store.WritesSidecar() && store.HasIptc() &&
                                  store.GetDigestState() == store::DigestState::kDiffers;
  if (request.kind == CommandKind::kSync || change.iptc_changed_elsewhere) {
    if (!BringIntoStep(policy, store, before, &change.brought, &reason)) {
      return Refused(std::move(change), reason);
    }
    if (change.iptc_changed_elsewhere) {
      // The forms are in step now, whether or not that changed the IIM
      // bytes: the digest is to describe them. From here on the store keeps
      // it in step with its own IPTC edits, so the reads inside the writes
      // below trust XMP and Exif again.
      DigestRefreshStore refresh(&store);
      policy.SetMode(CMX_MODE_KEEP_IIM);
      const int32_t hr = policy->Synchronize(&refresh);
      policy.SetMode(request.mode);
      if (CMX_FAILED(hr)) {
        return Refused(std::move(change),
                       "cannot refresh the IPTC digest: " + DescribeFailure(hr, nullptr));
      }
    }
  }

  const Edit* modify_date = nullptr;
  if (request.kind == CommandKind::kWrite) {
    for (const Edit& edit : request.edits) {
      if (!ApplyEdit(policy, store, edit, request.form, &reason)) {
        return Refused(std::move(change), reason);
      }
      if (edit.property == FindProperty("ModifyDate")) modify_date = &edit;
    }
  } else if (request.kind == CommandKind::kRemove) {
    for (const Property* property : request.removals) {
      if (!RemoveProperty(policy, store, *property, request.form, &reason)) {
        return Refused(std::move(change), reason);
      }
    }
  }

  // The change leaves what it touched in step, as a sync would:
  // synchronised (the stamp, the digest), then every property it is to
  // settle whose forms still disagree (what it wrote, a form it created
  // that lacks the others' values, the Exif the stamp created) brought into
  // step and synchronised again, until they agree.
  for (int pass = 1;; ++pass) {
    const int32_t hr = policy->Synchronize(&store);
    if (CMX_FAILED(hr)) {
      return Refused(std::move(change),
                     "cannot bring the forms into step: " + DescribeFailure(hr, nullptr));
    }
    // Synchronize stamps ModifyDate with the current time; the user's own
    // value wins.
    if (modify_date != nullptr && !ApplyEdit(policy, store, *modify_date, request.form, &reason)) {
      return Refused(std::move(change), reason);
    }
    // A digest with no IIM block describes nothing: synchronising in the
    // mode that keeps IPTC in step drops it.
    if (request.kind == CommandKind::kSync && request.mode == CMX_MODE_KEEP_IIM &&
        !store.WritesSidecar() && store.RemoveDigestWithoutIim())
      change.orphan_digest_removed = true;
    SnapshotResult now = TakeSnapshot(policy, store, &before);
    if (CMX_FAILED(now.code)) return Refused(std::move(change), now.why);
    std::vector<const Property*> leave;
    bool settled = true;
    for (const Disagreement& each : CompareSnapshot(now.snapshot).disagreements) {
      const bool settles = Settles(request, before, *each.property);
      settled = settled && !settles;
      if (!settles) leave.push_back(each.property);
    }
    if (settled || pass == kMostPasses) {
      change.after = std::move(now.snapshot);
      break;
    }
    if (!BringIntoStep(policy, store, now.snapshot, &change.brought, &reason, leave))
      return Refused(std::move(change), reason);
  }
  change.ok = true;
  return change;
}

bool ModifyDateCounts(const ChangeRequest& request, const FileSnapshot& before, bool sidecar) {
  const Property* modify_date = FindProperty("ModifyDate");
  for (const Edit& edit : request.edits) {
    if (edit.property == modify_date) return true;
  }
  return !sidecar && !AllFormsAgree(before.Of(*modify_date));
}

}  // namespace concord::tool
