// SPDX-License-Identifier: MIT
// concord: read, write, remove, sync and check the Exif, IPTC and XMP
// metadata of image files and their XMP sidecars through the concord policy.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "host/store/exiv_store.h"
#include "host/tool/batch_summary.h"
#include "host/tool/checked_output.h"
#include "host/tool/command_line.h"
#include "host/tool/commands.h"
#include "host/tool/file_dedupe.h"
#include "host/tool/file_list.h"
#include "host/tool/file_runner.h"
#include "host/tool/file_walk.h"
#include "host/tool/man_page.h"
#include "host/tool/messages.h"
#include "host/tool/text.h"

#ifndef CONCORD_VERSION
#define CONCORD_VERSION "unknown"
#endif

namespace {

using concord::tool::CommandKind;
using concord::tool::CommandLine;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

void PrintError(const std::string& line) {
  std::fputs(("concord: " + line + "\n").c_str(), stderr);
}

// Prints text as the whole result of the run.
int PrintOnly(const std::string& text) {
  concord::tool::CheckedOutput out(stdout);
  out.Write(text);
  std::string why;
  if (out.Finish(&why)) return 0;
  PrintError(why);
  return kFailed;
}

// The operands named on the command line, then those of every -@ list.
bool GatherOperands(const CommandLine& line, std::vector<std::string>* operands) {
  *operands = line.operands;
  for (const std::string& list : line.file_lists) {
    std::string why;
    if (!concord::tool::ReadFileList(list, operands, &why)) {
      PrintError(why);
      return false;
    }
  }
  return true;
}

// -o names a directory when several files are given, when it is one, or
// when it ends with "/"; it is made when missing (not on a dry run). False,
// with the message printed and *status set, when it cannot be used.
bool SettleOutput(CommandLine* line, size_t files, int* status) {
  if (!line->output) return true;
  const std::string& out = *line->output;
  struct stat info {};
  const bool exists = stat(out.c_str(), &info) == 0;
  line->output_is_directory = files > 1 || (exists && S_ISDIR(info.st_mode)) || out.back() == '/';
  if (!line->output_is_directory) return true;
  if (exists && !S_ISDIR(info.st_mode)) {
    PrintError("-o " + concord::tool::ShownName(out) + " names a file, but " +
               std::to_string(files) + " files are to be written: give a directory");
    *status = kUsage;
    return false;
  }
  if (!exists && !line->dry_run) {
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
      PrintError("cannot make the directory " + concord::tool::ShownName(out) + ": " +
                 error.message());
      *status = kFailed;
      return false;
    }
  }
  return true;
}

int Run(CommandLine line) {
  concord::tool::ShowResultCodes(line.verbose);
  std::vector<std::string> operands;
  if (!GatherOperands(line, &operands)) return kUsage;
  if (operands.empty()) {
    PrintError("the file lists named no file");
    return kUsage;
  }
  // Before any worker process is forked, so each inherits it ready.
  concord::store::InitializeExiv2();
  // The policy asks the C library for the computer's zone in every worker;
  // settle it here once.
  tzset();
  // A write past the file size limit fails with "file too large" and the
  // save cleans up after itself, instead of the signal killing the process
  // with a temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);

  concord::tool::WalkOptions walk_options;
  walk_options.recurse = line.recurse;
  walk_options.follow_links = line.follow_links;
  walk_options.extensions = line.extensions;
  concord::tool::WalkResult walk = concord::tool::WalkOperands(operands, walk_options);
  walk.files = concord::tool::DropRepeatedFiles(walk.files);
  for (const std::string& failure : walk.failures) std::fputs((failure + "\n").c_str(), stderr);
  int status = 0;
  if (line.output) {
    for (const std::string& operand : operands) {
      struct stat info {};
      if (stat(operand.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        line.walked_directories.push_back(operand);
    }
  }
  if (!SettleOutput(&line, walk.files.size(), &status)) return status;

  concord::tool::CheckedOutput out(stdout);
  const bool json = line.json;
  const bool headers = line.kind == CommandKind::kRead && !json && walk.files.size() > 1;
  size_t printed = 0;
  concord::tool::StatusCounts counts;
  const auto sink = [&](size_t index, const concord::tool::FileOutcome& outcome) {
    counts.Add(outcome.status);
    if (!outcome.has_output) return;
    if (json) {
      out.Write(printed == 0 ? "[" : ",\n");
    } else if (headers) {
      out.Write("======== " + concord::tool::ShownName(walk.files[index]) + "\n");
    }
    out.Write(outcome.output);
    ++printed;
  };
  bool failed = !walk.failures.empty();
  failed = concord::tool::RunFiles(walk.files, line.jobs, concord::tool::MakeProcessorFactory(line),
                                   sink) ||
           failed;
  if (json) out.Write(printed == 0 ? "[]\n" : "]\n");

  const bool batch = walk.files.size() + walk.failed_files > 1 || walk.directories != 0 ||
                     !line.file_lists.empty();
  if (batch && !line.quiet) {
    out.Flush();  // the summary comes after every result
    PrintError(concord::tool::BatchSummary(line.kind, counts, walk));
  }
  std::string why;
  if (!out.Finish(&why)) {
    PrintError(why);
    return kFailed;
  }
  return failed ? kFailed : 0;
}

}  // namespace

int main(int argc, char** argv) {
  concord::tool::ParseOutcome parsed = concord::tool::ParseCommandLine(argc, argv);
  if (const auto* help = std::get_if<concord::tool::HelpRequest>(&parsed)) {
    return PrintOnly(help->text);
  }
  if (std::holds_alternative<concord::tool::VersionRequest>(parsed)) {
    return PrintOnly(std::string("concord ") + CONCORD_VERSION + "\n");
  }
  if (const auto* generate = std::get_if<concord::tool::GenerateRequest>(&parsed)) {
    return PrintOnly(generate->what == "man" ? concord::tool::ManPage(CONCORD_VERSION)
                                             : concord::tool::BashCompletion());
  }
  if (const auto* error = std::get_if<concord::tool::UsageError>(&parsed)) {
    PrintError(error->message);
    return kUsage;
  }
  return Run(std::move(std::get<CommandLine>(parsed)));
}
