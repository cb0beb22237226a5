// SPDX-License-Identifier: MIT
#include "host/tool/photo_change.h"

#include "host/tool/messages.h"

namespace concord::tool {

// The policy is selected first because the snapshot and the change that follow both work through
// it. Each failure returns at once, so the members then hold only what the steps so far have
// filled in.
bool PhotoChange::Run(const ChangeRequest& request, PolicySession& policy, store::ExivStore& store,
                      std::string* reason) {
  const int32_t hr = policy.Select(request.mode, store.GetFormatCode());
  if (CMX_FAILED(hr)) {
    *reason = "the policy has no rules for this file: " + DescribeFailure(hr, nullptr);
    return false;
  }
  SnapshotResult before = TakeSnapshot(policy, store);
  if (CMX_FAILED(before.code)) {
    *reason = before.why;
    return false;
  }
  before_ = std::move(before.snapshot);
  steps_ = ChangeInMemory(request, policy, store, before_);
  if (!steps_.ok) {
    *reason = steps_.why;
    return false;
  }
  // The second snapshot moves out of steps_, so read it through After(), not Steps().
  after_ = std::move(steps_.after);
  // Here the request decides whether the modification stamp counts as a difference; Describe
  // compares again with it always counted.
  changes_ =
      Differences(before_, after_, ModifyDateCounts(request, before_, store.WritesSidecar()));
  duplicates_ = !store.Duplicates().empty();
  return true;
}

std::vector<std::string> PhotoChange::Describe() const {
  // What is shown includes the new stamp, which the save brings with it.
  return DescribeChanges(Differences(before_, after_, true), before_, after_);
}

// Describe compares the snapshots anew, so it has to run before this.
void PhotoChange::DropSnapshots() {
  before_ = FileSnapshot();
  after_ = FileSnapshot();
  // The values the changes were found between go too; which properties
  // changed is kept.
  for (PropertyChange& change : changes_.properties) {
    for (FormChange& form : change.forms) {
      form.before.reset();
      form.after.reset();
    }
  }
}

store::ExivStore::SaveStep SaveOrSkip(store::ExivStore& store, bool needed, bool stage,
                                      std::string* reason) {
  using SaveStep = store::ExivStore::SaveStep;
  // Tested before stage, so an unneeded save gives kDone even in a batch, with nothing staged to
  // finish.
  if (!needed) return SaveStep::kDone;
  if (stage) return store.StageSave(reason);
  return store.Save(reason) ? SaveStep::kDone : SaveStep::kFailed;
}

}  // namespace concord::tool
