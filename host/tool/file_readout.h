// SPDX-License-Identifier: MIT
// What read and check find in one opened file: every property as the
// policy reconciles it, and where the forms disagree. The command's
// processors and the files library share these, so both print the same.
#ifndef CONCORD_HOST_TOOL_FILE_READOUT_H_
#define CONCORD_HOST_TOOL_FILE_READOUT_H_

#include <string>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/tool/file_findings.h"
#include "host/tool/form_compare.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/json_writer.h"
#include "host/tool/policy_session.h"
#include "host/tool/property_table.h"
#include "host/tool/report.h"

namespace concord::tool {

struct ReadAllResult {
  PropertyValues values;              // the properties read, present or not
  std::vector<std::string> failures;  // "cannot read Rating: ...", one per property that failed
};

// The fourteen through the form's paths; the policy must have been
// selected for the store.
ReadAllResult ReadAllProperties(PolicySession& policy, store::ExivStore& store, Form form);

struct CheckResult {
  bool ok = false;
  std::string why;  // when not ok: what could not be read
  FileSnapshot snapshot;
  Comparison comparison;
  store::DigestState digest = store::DigestState::kNone;
  bool has_iptc = false;
  // Duplicate IPTC resources and leftovers of interrupted saves.
  std::vector<Finding> findings;
  bool problems = false;  // something for check's exit status 1
};

CheckResult CheckOpenedFile(PolicySession& policy, store::ExivStore& store,
                            const std::string& file);

JsonObject CheckJson(const std::string& file, const CheckResult& result);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FILE_READOUT_H_
