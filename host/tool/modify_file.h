// SPDX-License-Identifier: MIT
// One file of a write, remove or sync, from the original to the saved
// result: the copy that -o works on, the snapshot of every form before and
// after the change in memory, the decision to save (only when something
// other than the modification-date stamp would change, and never with
// --dry-run), the backup, the save, and the times -P keeps. Any failure
// leaves the original byte for byte as it was and removes what this run
// made (the -o copy, a backup made for the failed save).
#ifndef CONCORD_HOST_TOOL_MODIFY_FILE_H_
#define CONCORD_HOST_TOOL_MODIFY_FILE_H_

#include <string>

#include "host/tool/command_line.h"
#include "host/tool/file_runner.h"
#include "host/tool/policy_session.h"

namespace concord::tool {

class SaveBatch;

// Where -o puts the result of file: OUT itself, or OUT/NAME when OUT is a
// directory.
std::string OutputPathFor(const CommandLine& line, const std::string& file);

// The change the command line asks of every file.
ChangeRequest RequestOf(const CommandLine& line);

// batch: the run's batch of saves, which may then take this file's save
// staged; null saves it at once.
FileOutcome ModifyFile(const CommandLine& line, const ChangeRequest& request, PolicySession& policy,
                       const std::string& file, SaveBatch* batch);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_MODIFY_FILE_H_
