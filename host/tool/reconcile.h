// SPDX-License-Identifier: MIT
// The commands that change files (write, remove, sync) and the rule that
// nothing is lost on the way:
//  - when the stored IPTC digest does not match the IIM data (another
//    program changed IPTC), every property whose forms disagree is first
//    brought into step from the form the policy's read trusts, and the
//    digest refreshed, before the user's change is made; sync does this
//    for every file;
//  - then the edits, the policy's Synchronize, an explicit ModifyDate again
//    (Synchronize stamps the current time), and the save;
//  - the file is saved only when every step succeeded, so on any failure
//    it stays exactly as it was.
#ifndef CONCORD_HOST_TOOL_RECONCILE_H_
#define CONCORD_HOST_TOOL_RECONCILE_H_

#include <string>
#include <vector>

#include "command_line.h"
#include "file_runner.h"
#include "host/exiv_store.h"
#include "policy_session.h"

namespace concord_tool {

// Brings every property whose forms disagree into step; the names of those
// it rewrote are appended to *changed. False with *why on failure.
bool BringIntoStep(PolicySession& policy, concord_host::ExivStore& store,
                   std::vector<std::string>* changed, std::string* why);

// One file of a write, remove or sync.
FileOutcome ModifyFile(const CommandLine& line, PolicySession& policy, const std::string& file);

}  // namespace concord_tool

#endif  // CONCORD_HOST_TOOL_RECONCILE_H_
