// SPDX-License-Identifier: MIT
#include "host/tool/file_readout.h"

#include "host/tool/messages.h"

namespace concord::tool {

// Gathers what a read or a check finds in one opened file into values, and prints nothing.
// ReadAllProperties goes on after a failure, so a property ends up in either values or failures.
// CheckOpenedFile stops at a failed snapshot with ok still false; CheckJson does not look at ok,
// so its caller has to.
ReadAllResult ReadAllProperties(PolicySession& policy, store::ExivStore& store, Form form) {
  ReadAllResult result;
  for (const Property& property : Properties()) {
    ReadResult read = ReadProperty(policy, store, property, form);
    if (CMX_FAILED(read.code)) {
      result.failures.push_back("cannot read " + std::string(property.name) + ": " +
                                DescribeFailure(read.code, &property, PathForm(property, form)));
      continue;
    }
    // The result keeps the property's address, so the table behind Properties() has to outlive it.
    result.values.emplace_back(&property, std::move(read.value));
  }
  return result;
}

CheckResult CheckOpenedFile(PolicySession& policy, store::ExivStore& store,
                            const std::string& file) {
  CheckResult result;
  SnapshotResult taken = TakeSnapshot(policy, store);
  if (CMX_FAILED(taken.code)) {
    result.why = std::move(taken.why);
    return result;
  }
  result.ok = true;
  result.snapshot = std::move(taken.snapshot);
  result.comparison = CompareSnapshot(result.snapshot);
  result.digest = store.GetDigestState();
  result.has_iptc = store.HasIptc();
  result.problems = CheckFoundProblems(result.comparison, result.digest);
  result.findings = FileFindings(file, store);
  // A finding can raise problems but not clear it: a save still running leaves the flag as the
  // forms and the digest set it.
  for (const Finding& finding : result.findings)
    result.problems = result.problems || finding.problem;
  return result;
}

JsonObject CheckJson(const std::string& file, const CheckResult& result) {
  JsonObject object = CheckReportJson(file, result.comparison, result.digest, result.has_iptc);
  if (!result.findings.empty()) {
    std::vector<std::string> texts;
    for (const Finding& finding : result.findings) texts.push_back(finding.text);
    object.AddTexts("FileProblems", texts);
  }
  return object;
}

}  // namespace concord::tool
