// SPDX-License-Identifier: MIT
#include "host/tool/commands.h"

#include "host/store/exiv_store.h"
#include "host/tool/file_readout.h"
#include "host/tool/form_snapshot.h"
#include "host/tool/messages.h"
#include "host/tool/modify_file.h"
#include "host/tool/policy_session.h"
#include "host/tool/property_io.h"
#include "host/tool/read_source.h"
#include "host/tool/report.h"
#include "host/tool/sidecar_notes.h"
#include "host/tool/text.h"

namespace concord::tool {
namespace {

// shown: the file's name as plain text shows it (ShownName).
FileOutcome Failure(const std::string& shown, const std::string& why) {
  FileOutcome outcome;
  outcome.failed = true;
  outcome.status = FileStatus::kFailed;
  // Only the reason goes through OneLine. The name has to arrive fit for plain text already, so
  // callers pass ShownName(file) and not the raw path.
  outcome.errors.push_back(shown + ": " + OneLine(why));
  return outcome;
}

// The store of a file and a policy selected for it, with the lines about
// its sidecar in the outcome; null with the outcome of the failure set.
store::ExivStorePtr OpenForPolicy(PolicySession& policy, const CommandLine& line, uint32_t mode,
                                  const std::string& file, FileOutcome* outcome) {
  std::string reason;
  const std::string shown = ShownName(file);
  store::ExivStorePtr store = store::OpenExivStore(file, line.store, &reason);
  if (store == nullptr) {
    *outcome = Failure(shown, "cannot open: " + reason);
    return nullptr;
  }
  AddSidecarLines(shown, *store, line.verbose, outcome);
  // The policy is selected by the format code, which comes from the opened store, so opening has
  // to come first. When Select fails, Failure replaces the whole outcome, so the sidecar lines
  // added just above are dropped with it, and the store is released as the local pointer goes out
  // of scope.
  const int32_t hr = policy.Select(mode, store->GetFormatCode());
  if (CMX_FAILED(hr)) {
    *outcome =
        Failure(shown, "the policy has no rules for this file: " + DescribeFailure(hr, nullptr));
    return nullptr;
  }
  return store;
}

// Which form each value comes from, and the digest behind the choice; file
// as plain text shows it.
void ExplainSources(const std::string& file, const FileSnapshot& snapshot, FileOutcome* outcome) {
  outcome->notes.push_back(file + ": IPTC digest " + store::DigestStateName(snapshot.digest) +
                           (snapshot.has_iptc ? "" : " (no IPTC data)"));
  for (const PropertyForms& forms : snapshot.properties) {
    // An empty explanation means there is nothing to tell about this property, and it gets no
    // note.
    const std::string why = ExplainReadSource(forms, snapshot);
    if (!why.empty()) outcome->notes.push_back(file + ": " + forms.property->name + " " + why);
  }
}

// Reads one file and reports its values in the requested form. A property that fails marks the
// outcome as failed, but the report of the values that were read is still made. One PolicySession
// serves file after file, and OpenForPolicy selects the policy anew for each.
class ReadProcessor final : public FileProcessor {
 public:
  ReadProcessor(const CommandLine& line, std::unique_ptr<PolicySession> policy)
      : line_(line), policy_(std::move(policy)) {}

  FileOutcome Process(const std::string& file, SaveBatch* /*batch*/) override {
    FileOutcome outcome;
    store::ExivStorePtr store = OpenForPolicy(*policy_, line_, CMX_MODE_KEEP_IIM, file, &outcome);
    if (store == nullptr) return outcome;
    const std::string shown = ShownName(file);
    outcome.status = FileStatus::kRead;
    if (line_.verbose) Explain(shown, *store, &outcome);
    ReadAllResult read = ReadAllProperties(*policy_, *store, line_.form);
    for (const std::string& failure : read.failures) {
      outcome.failed = true;
      outcome.status = FileStatus::kFailed;
      outcome.errors.push_back(shown + ": " + OneLine(failure));
    }
    // Properties the file may hold are not read: said on standard error,
    // and in the JSON object.
    const std::string xmp_problem = store->XmpProblem();
    // The warning goes into errors without setting failed, so a file whose only trouble is this
    // one still ends as kRead. The text has to be fetched before the store is released below.
    if (!xmp_problem.empty()) outcome.errors.push_back(shown + ": warning: " + xmp_problem);
    outcome.has_output = true;
    // The values are read: the store's copy of them, and then the values
    // once in the report's object, go before the report is made (a long
    // description would be held three times over).
    store.reset();
    if (line_.json) {
      const JsonObject object = ReadReportJson(file, read.values, xmp_problem);
      // Rendering comes after this line, so the object must hold its own copy of the values and
      // not refer into read.values.
      read.values = {};
      outcome.output = object.Render();
    } else {
      outcome.output = ReadReportText(read.values);
    }
    return outcome;
  }

 private:
  // Takes a snapshot just for the notes. If that fails, the reason becomes a note too; the
  // outcome's failed flag and status stay as they are and reading goes on.
  void Explain(const std::string& file, store::ExivStore& store, FileOutcome* outcome) {
    const SnapshotResult taken = TakeSnapshot(*policy_, store);
    if (CMX_FAILED(taken.code)) {
      outcome->notes.push_back(file + ": " + taken.why);
      return;
    }
    ExplainSources(file, taken.snapshot, outcome);
  }

  const CommandLine& line_;
  std::unique_ptr<PolicySession> policy_;
};

// Compares the forms within one file and reports the findings. It tells apart a file that could
// not be checked, which ends as kFailed through Failure, and one that was checked and has
// problems, which ends as kProblems.
class CheckProcessor final : public FileProcessor {
 public:
  CheckProcessor(const CommandLine& line, std::unique_ptr<PolicySession> policy)
      : line_(line), policy_(std::move(policy)) {}

  FileOutcome Process(const std::string& file, SaveBatch* /*batch*/) override {
    FileOutcome outcome;
    store::ExivStorePtr store = OpenForPolicy(*policy_, line_, CMX_MODE_READ_ONLY, file, &outcome);
    if (store == nullptr) return outcome;
    const std::string shown = ShownName(file);
    const CheckResult check = CheckOpenedFile(*policy_, *store, file);
    if (!check.ok) return Failure(shown, check.why);
    if (line_.verbose) ExplainSources(shown, check.snapshot, &outcome);
    // Problems set failed as well as their own status, so code that looks at the flag alone counts
    // such a file with the failed ones.
    outcome.failed = check.problems;
    outcome.status = check.problems ? FileStatus::kProblems : FileStatus::kRead;
    // JSON output is made for each checked file, even with line_.quiet set. In plain text, quiet
    // drops the report of a file without problems, while one with problems is still reported.
    if (line_.json) {
      outcome.has_output = true;
      outcome.output = CheckJson(file, check).Render();
    } else if (check.problems || !line_.quiet) {
      outcome.has_output = true;
      for (const std::string& report :
           CheckReportLines(shown, check.comparison, check.digest, check.has_iptc)) {
        outcome.output += report + "\n";
      }
      for (const Finding& finding : check.findings)
        outcome.output += shown + ": " + OneLine(finding.text) + "\n";
    }
    return outcome;
  }

 private:
  const CommandLine& line_;
  std::unique_ptr<PolicySession> policy_;
};

class ModifyProcessor final : public FileProcessor {
 public:
  // The change request is built from the command line once per processor and then reused for each
  // file, so it must not depend on the file at hand.
  ModifyProcessor(const CommandLine& line, std::unique_ptr<PolicySession> policy)
      : line_(line), request_(RequestOf(line)), policy_(std::move(policy)) {}

  FileOutcome Process(const std::string& file, SaveBatch* batch) override {
    return ModifyFile(line_, request_, *policy_, file, batch);
  }

 private:
  const CommandLine& line_;
  const ChangeRequest request_;
  std::unique_ptr<PolicySession> policy_;
};

}  // namespace

// The factory keeps a reference to line, as do the processors it makes. Each call creates a new
// PolicySession and moves it into the processor, so no two processors share one. When the session
// cannot be created, the result is null and Create has been handed reason to explain it.
ProcessorFactory MakeProcessorFactory(const CommandLine& line) {
  return [&line](std::string* reason) -> std::unique_ptr<FileProcessor> {
    std::unique_ptr<PolicySession> policy = PolicySession::Create(reason);
    if (policy == nullptr) return nullptr;
    switch (line.kind) {
      case CommandKind::kRead:
        return std::make_unique<ReadProcessor>(line, std::move(policy));
      case CommandKind::kCheck:
        return std::make_unique<CheckProcessor>(line, std::move(policy));
      case CommandKind::kWrite:
      case CommandKind::kRemove:
      case CommandKind::kSync:
        return std::make_unique<ModifyProcessor>(line, std::move(policy));
    }
    // Reached only if kind holds a value outside the cases above; the switch has no default.
    return nullptr;
  };
}

}  // namespace concord::tool
