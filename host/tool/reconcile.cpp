// SPDX-License-Identifier: MIT
#include "reconcile.h"

#include "digest_refresh_store.h"
#include "form_compare.h"
#include "messages.h"
#include "property_io.h"

namespace concord_tool {
namespace {

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

FileOutcome Failed(const std::string& file, const std::string& why, bool opened) {
  FileOutcome outcome;
  outcome.failed = true;
  outcome.errors.push_back(file + ": " + why + (opened ? "; the file was not changed" : ""));
  return outcome;
}

}  // namespace

bool BringIntoStep(PolicySession& policy, concord_host::ExivStore& store,
                   std::vector<std::string>* changed, std::string* why) {
  const Comparison comparison = CompareForms(policy, store);
  if (CMX_FAILED(comparison.code)) {
    *why = comparison.why;
    return false;
  }
  for (const Disagreement& disagreement : comparison.disagreements) {
    const Property& property = *disagreement.property;
    // The policy's read picks the value to keep; writing it through XMP
    // spreads it to the other forms.
    const ReadResult read = ReadReconciled(policy, &store, property, Form::kXmp);
    if (CMX_FAILED(read.code)) {
      *why = "cannot read " + std::string(property.name) +
             " to bring it into step: " + DescribeFailure(read.code, &property);
      return false;
    }
    if (!WriteBack(policy, store, property, read.value, why)) return false;
    changed->push_back(property.name);
  }
  return true;
}

namespace {

FileOutcome ModifyStore(const CommandLine& line, PolicySession& policy, const std::string& file,
                        const concord_host::ExivStorePtr& store) {
  std::string reason;

  int32_t hr = policy.Select(line.mode, store->GetFormatCode());
  if (CMX_FAILED(hr)) {
    return Failed(file, "the policy has no rules for this file: " + DescribeFailure(hr, nullptr),
                  true);
  }

  // Another program's IPTC edit is carried into the other forms before
  // anything refreshes the digest that reveals it.
  const bool had_iptc = store->HasIptc();
  const bool iptc_changed_elsewhere =
      had_iptc && store->GetDigestState() == concord_host::DigestState::kDiffers;
  std::vector<std::string> brought;
  if (line.kind == CommandKind::kSync || iptc_changed_elsewhere) {
    if (!BringIntoStep(policy, *store, &brought, &reason)) return Failed(file, reason, true);
    if (iptc_changed_elsewhere) {
      // The forms are in step now, whether or not that changed the IIM
      // bytes: the digest is to describe them. From here on the store keeps
      // it in step with its own IPTC edits, so the reads inside the writes
      // below trust XMP and Exif again.
      DigestRefreshStore refresh(store.get());
      policy.SetMode(CMX_MODE_KEEP_IIM);
      hr = policy->Synchronize(&refresh);
      policy.SetMode(line.mode);
      if (CMX_FAILED(hr)) {
        return Failed(file, "cannot refresh the IPTC digest: " + DescribeFailure(hr, nullptr),
                      true);
      }
    }
  }

  const Edit* modify_date = nullptr;
  if (line.kind == CommandKind::kWrite) {
    for (const Edit& edit : line.edits) {
      if (!ApplyEdit(policy, *store, edit, line.form, &reason)) return Failed(file, reason, true);
      if (edit.property == FindProperty("ModifyDate")) {
        modify_date = &edit;
      }
    }
  } else if (line.kind == CommandKind::kRemove) {
    for (const Property* property : line.removals) {
      if (!RemoveProperty(policy, *store, *property, line.form, &reason)) {
        return Failed(file, reason, true);
      }
    }
  }

  hr = policy->Synchronize(store.get());
  if (CMX_FAILED(hr)) {
    return Failed(file, "cannot bring the forms into step: " + DescribeFailure(hr, nullptr), true);
  }
  // Synchronize stamps ModifyDate with the current time; the user's own
  // value wins.
  if (modify_date != nullptr && !ApplyEdit(policy, *store, *modify_date, line.form, &reason)) {
    return Failed(file, reason, true);
  }
  // A digest with no IIM block describes nothing: synchronising in the mode
  // that keeps IPTC in step drops it.
  const bool orphan_digest_removed = line.kind == CommandKind::kSync &&
                                     line.mode == CMX_MODE_KEEP_IIM &&
                                     store->RemoveDigestWithoutIim();
  const bool had_duplicates = !store->Duplicates().empty();
  if (!store->Save(&reason)) return Failed(file, "cannot save: " + reason, true);

  FileOutcome outcome;
  outcome.has_output = true;
  outcome.output = file + ": " +
                   (line.kind == CommandKind::kWrite    ? "written"
                    : line.kind == CommandKind::kRemove ? "removed"
                                                        : "synchronised");
  if (!brought.empty()) {
    outcome.output += iptc_changed_elsewhere
                          ? "; IPTC had been changed by another program, so first brought into "
                            "step: " +
                                Join(brought)
                          : "; brought into step: " + Join(brought);
  }
  if (line.mode == CMX_MODE_DROP_IIM && had_iptc) outcome.output += "; IPTC and its digest removed";
  if (orphan_digest_removed) outcome.output += "; the IPTC digest without IPTC data removed";
  if (had_duplicates) outcome.output += "; duplicate IPTC resources folded into one";
  outcome.output += "\n";
  return outcome;
}

}  // namespace

FileOutcome ModifyFile(const CommandLine& line, PolicySession& policy, const std::string& file) {
  std::string reason;
  // Held locked until the store is released: a second concord writing the
  // file waits, then reads what this one saved.
  concord_host::ExivStorePtr store =
      concord_host::OpenExivStore(file, &reason, concord_host::OpenFor::kWriting);
  if (store == nullptr) return Failed(file, "cannot open: " + reason, false);
  // Taken before the save, after which the store holds the new file.
  std::vector<std::string> warnings;
  for (const std::string& warning : store->Warnings())
    warnings.push_back(file + ": warning: " + warning);
  FileOutcome outcome = ModifyStore(line, policy, file, store);
  outcome.errors.insert(outcome.errors.begin(), warnings.begin(), warnings.end());
  return outcome;
}

}  // namespace concord_tool
