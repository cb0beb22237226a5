// SPDX-License-Identifier: MIT
#include "commands.h"

#include "file_findings.h"
#include "form_compare.h"
#include "host/exiv_store.h"
#include "messages.h"
#include "policy_session.h"
#include "property_io.h"
#include "reconcile.h"
#include "report.h"

namespace concord_tool {
namespace {

FileOutcome Failure(const std::string& file, const std::string& why) {
  FileOutcome outcome;
  outcome.failed = true;
  outcome.errors.push_back(file + ": " + why);
  return outcome;
}

void AddWarnings(const std::string& file, const concord_host::ExivStore& store,
                 FileOutcome* outcome) {
  for (const std::string& warning : store.Warnings())
    outcome->errors.push_back(file + ": warning: " + warning);
}

class ReadProcessor final : public FileProcessor {
 public:
  ReadProcessor(const CommandLine& line, std::unique_ptr<PolicySession> policy)
      : line_(line), policy_(std::move(policy)) {}

  FileOutcome Process(const std::string& file) override {
    std::string reason;
    concord_host::ExivStorePtr store = concord_host::OpenExivStore(file, &reason);
    if (store == nullptr) return Failure(file, "cannot open: " + reason);
    const int32_t hr = policy_->Select(CMX_MODE_KEEP_IIM, store->GetFormatCode());
    if (CMX_FAILED(hr)) {
      return Failure(file,
                     "the policy has no rules for this file: " + DescribeFailure(hr, nullptr));
    }
    FileOutcome outcome;
    AddWarnings(file, *store, &outcome);
    PropertyValues values;
    for (const Property& property : Properties()) {
      ReadResult read = ReadProperty(*policy_, *store, property, line_.form);
      if (CMX_FAILED(read.code)) {
        outcome.failed = true;
        outcome.errors.push_back(file + ": cannot read " + property.name + ": " +
                                 DescribeFailure(read.code, &property));
        continue;
      }
      values.emplace_back(&property, std::move(read.value));
    }
    outcome.has_output = true;
    outcome.output = line_.json ? ReadReportJson(file, values).Render() : ReadReportText(values);
    return outcome;
  }

 private:
  const CommandLine& line_;
  std::unique_ptr<PolicySession> policy_;
};

class CheckProcessor final : public FileProcessor {
 public:
  CheckProcessor(const CommandLine& line, std::unique_ptr<PolicySession> policy)
      : line_(line), policy_(std::move(policy)) {}

  FileOutcome Process(const std::string& file) override {
    std::string reason;
    concord_host::ExivStorePtr store = concord_host::OpenExivStore(file, &reason);
    if (store == nullptr) return Failure(file, "cannot open: " + reason);
    const int32_t hr = policy_->Select(CMX_MODE_READ_ONLY, store->GetFormatCode());
    if (CMX_FAILED(hr)) {
      return Failure(file,
                     "the policy has no rules for this file: " + DescribeFailure(hr, nullptr));
    }
    const Comparison comparison = CompareForms(*policy_, *store);
    if (CMX_FAILED(comparison.code)) return Failure(file, comparison.why);
    const concord_host::DigestState digest = store->GetDigestState();
    FileOutcome outcome;
    AddWarnings(file, *store, &outcome);
    outcome.has_output = true;
    outcome.failed = CheckFoundProblems(comparison, digest);
    const std::vector<Finding> findings = FileFindings(file, *store);
    std::vector<std::string> texts;
    for (const Finding& finding : findings) {
      texts.push_back(finding.text);
      outcome.failed = outcome.failed || finding.problem;
    }
    if (line_.json) {
      JsonObject object = CheckReportJson(file, comparison, digest, store->HasIptc());
      if (!texts.empty()) object.AddTexts("FileProblems", texts);
      outcome.output = object.Render();
    } else {
      for (const std::string& report :
           CheckReportLines(file, comparison, digest, store->HasIptc())) {
        outcome.output += report + "\n";
      }
      for (const std::string& text : texts) outcome.output += file + ": " + text + "\n";
    }
    return outcome;
  }

 private:
  const CommandLine& line_;
  std::unique_ptr<PolicySession> policy_;
};

class ModifyProcessor final : public FileProcessor {
 public:
  ModifyProcessor(const CommandLine& line, std::unique_ptr<PolicySession> policy)
      : line_(line), policy_(std::move(policy)) {}

  FileOutcome Process(const std::string& file) override {
    return ModifyFile(line_, *policy_, file);
  }

 private:
  const CommandLine& line_;
  std::unique_ptr<PolicySession> policy_;
};

}  // namespace

ProcessorFactory MakeProcessorFactory(const CommandLine& line) {
  return [&line](std::string* why) -> std::unique_ptr<FileProcessor> {
    std::unique_ptr<PolicySession> policy = PolicySession::Create(why);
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
    return nullptr;
  };
}

}  // namespace concord_tool
