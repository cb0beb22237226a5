// SPDX-License-Identifier: MIT
// The per-file work of each command, one processor per thread, each with
// its own policy object.
#ifndef CONCORD_HOST_TOOL_COMMANDS_H_
#define CONCORD_HOST_TOOL_COMMANDS_H_

#include "host/tool/command_line.h"
#include "host/tool/file_runner.h"

namespace concord::tool {

// line must outlive the processors.
ProcessorFactory MakeProcessorFactory(const CommandLine& line);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_COMMANDS_H_
