// SPDX-License-Identifier: MIT
// The command line: subcommand, options, assignments, names and operands,
// and the help texts. Parsing never touches a file.
#ifndef CONCORD_HOST_TOOL_COMMAND_LINE_H_
#define CONCORD_HOST_TOOL_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "property_table.h"

namespace concord_tool {

enum class CommandKind { kRead, kWrite, kRemove, kSync, kCheck };

// What the user asked for one property in a write.
struct Edit {
  const Property* property = nullptr;
  std::vector<std::u16string> values;  // NAME=VALUE, in order (several only for lists)
  std::vector<std::u16string> add;     // --add NAME=ITEM
  std::vector<std::u16string> remove;  // --remove NAME=ITEM
};

struct CommandLine {
  CommandKind kind = CommandKind::kRead;
  bool json = false;
  Form form = Form::kXmp;
  uint32_t mode = 1;
  unsigned jobs = 1;
  std::vector<Edit> edits;                // write
  std::vector<const Property*> removals;  // remove
  std::vector<std::string> operands;      // files and directories
};

struct HelpRequest {
  std::string text;
};
struct VersionRequest {};
struct UsageError {
  std::string message;  // one line, without the program name
};

using ParseOutcome = std::variant<CommandLine, HelpRequest, VersionRequest, UsageError>;

// argv[0] is skipped.
ParseOutcome ParseCommandLine(int argc, const char* const* argv);

// The text of `concord --help` and of each subcommand's --help.
std::string GeneralHelp();
std::string CommandHelp(CommandKind kind);

const char* CommandName(CommandKind kind);

}  // namespace concord_tool

#endif  // CONCORD_HOST_TOOL_COMMAND_LINE_H_
