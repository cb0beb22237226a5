// SPDX-License-Identifier: MIT
// concord: read, write, remove, sync and check the Exif, IPTC and XMP
// metadata of JPEG and TIFF files through the concord policy.
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <variant>

#include "command_line.h"
#include "commands.h"
#include "file_dedupe.h"
#include "file_runner.h"
#include "file_walk.h"
#include "host/exiv_store.h"

#ifndef CONCORD_VERSION
#define CONCORD_VERSION "unknown"
#endif

namespace {

void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int Run(const concord_tool::CommandLine& line) {
  using concord_tool::CommandKind;
  // Before any worker process is forked, so each inherits it ready.
  concord_host::InitializeExiv2();
  // The policy asks the C library for the computer's zone in every worker;
  // settle it here once.
  tzset();
  // A write past the file size limit fails with "file too large" and the
  // save cleans up after itself, instead of the signal killing the process
  // with a temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);

  concord_tool::WalkResult walk = concord_tool::WalkOperands(line.operands);
  walk.files = concord_tool::DropRepeatedFiles(walk.files);
  bool failed = !walk.failures.empty();
  for (const std::string& failure : walk.failures) Print(stderr, failure + "\n");

  const bool json = line.json;
  const bool headers = line.kind == CommandKind::kRead && !json && walk.files.size() > 1;
  size_t printed = 0;
  const auto sink = [&](size_t index, const concord_tool::FileOutcome& outcome) {
    if (!outcome.has_output) return;
    if (json) {
      Print(stdout, printed == 0 ? "[" : ",\n");
    } else if (headers) {
      Print(stdout, "======== " + walk.files[index] + "\n");
    }
    Print(stdout, outcome.output);
    ++printed;
  };
  failed = concord_tool::RunFiles(walk.files, line.jobs, concord_tool::MakeProcessorFactory(line),
                                  sink) ||
           failed;
  if (json && printed != 0) Print(stdout, "]\n");
  std::fflush(stdout);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const concord_tool::ParseOutcome parsed = concord_tool::ParseCommandLine(argc, argv);
  if (const auto* help = std::get_if<concord_tool::HelpRequest>(&parsed)) {
    Print(stdout, help->text);
    return 0;
  }
  if (std::holds_alternative<concord_tool::VersionRequest>(parsed)) {
    Print(stdout, std::string("concord ") + CONCORD_VERSION + "\n");
    return 0;
  }
  if (const auto* error = std::get_if<concord_tool::UsageError>(&parsed)) {
    Print(stderr, "concord: " + error->message + "\n");
    return 2;
  }
  return Run(std::get<concord_tool::CommandLine>(parsed));
}
