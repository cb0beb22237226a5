// SPDX-License-Identifier: MIT
// The command line: subcommand, options, assignments, names and operands.
// Parsing follows the option table, checks every value the user gives and
// never touches a file.
#ifndef CONCORD_HOST_TOOL_COMMAND_LINE_H_
#define CONCORD_HOST_TOOL_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/store/exiv_store.h"
#include "host/tool/change_request.h"
#include "host/tool/file_formats.h"
#include "host/tool/option_table.h"
#include "host/tool/property_table.h"

namespace concord::tool {

struct CommandLine {
  CommandKind kind = CommandKind::kRead;
  bool json = false;
  Form form = Form::kXmp;
  uint32_t mode = 1;
  unsigned jobs = 1;
  bool quiet = false;
  bool verbose = false;
  bool dry_run = false;
  bool backup = false;
  bool overwrite_original = false;  // exiftool's habit; what concord does anyway
  bool preserve_mtime = false;
  std::optional<std::string> output;  // -o
  // OUT is a directory: several files, an existing directory or a name
  // ending in "/". Settled by the runner once the files are known.
  bool output_is_directory = false;
  // The directory operands, below which -o DIR keeps each file's place.
  std::vector<std::string> walked_directories;
  bool recurse = true;
  bool follow_links = false;                     // -L
  std::vector<const FileFormatRow*> extensions;  // --ext; empty: the walk's own
  store::StoreOptions store;                     // --sidecar, --sidecar-name
  std::vector<std::string> file_lists;           // -@, in order; "-" is standard input
  std::vector<Edit> edits;                       // write
  bool with_ancestors = false;                   // --with-ancestors
  bool with_subtree = false;                     // --with-subtree
  std::vector<const Property*> removals;         // remove
  std::vector<std::string> operands;             // files and directories
};

struct HelpRequest {
  std::string text;
};
struct VersionRequest {};
// `concord --generate man` or `--generate bash-completion`, used by the
// build to make the manual page and the completion script.
struct GenerateRequest {
  std::string what;
};
struct UsageError {
  std::string message;  // one line, without the program name
};

using ParseOutcome =
    std::variant<CommandLine, HelpRequest, VersionRequest, GenerateRequest, UsageError>;

// argv[0] is skipped.
ParseOutcome ParseCommandLine(int argc, const char* const* argv);

const char* CommandName(CommandKind kind);

// "'Foo' is not a property (see concord --help properties)".
std::string NotAProperty(std::string_view name);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_COMMAND_LINE_H_
