// SPDX-License-Identifier: MIT
// The tool's vocabulary as data: its commands and its options, each with
// the commands that take it and its help text. The parser, the help
// screens, the manual page and the shell completion are all made from these
// rows, so they cannot drift apart.
#ifndef CONCORD_HOST_TOOL_OPTION_TABLE_H_
#define CONCORD_HOST_TOOL_OPTION_TABLE_H_

#include <optional>
#include <span>
#include <string_view>

namespace concord::tool {

enum class CommandKind { kRead, kWrite, kRemove, kSync, kCheck };

// A set of commands as bits, one per CommandKind.
using CommandSet = unsigned;
constexpr CommandSet Bit(CommandKind kind) { return 1u << static_cast<unsigned>(kind); }
inline constexpr CommandSet kAllCommands = 0x1F;
inline constexpr CommandSet kChangingCommands =
    Bit(CommandKind::kWrite) | Bit(CommandKind::kRemove) | Bit(CommandKind::kSync);

struct CommandRow {
  CommandKind kind;
  const char* name;
  const char* arguments;  // after "concord NAME [OPTIONS] "
  const char* summary;    // one line for the command list
  // Paragraphs of the command's help, unwrapped; the renderers wrap them.
  std::span<const char* const> paragraphs;
};

enum class OptionId {
  kFilesFrom,
  kExt,
  kRecurse,
  kNoRecurse,
  kFollowLinks,
  kJobs,
  kQuiet,
  kVerbose,
  kJson,
  kForm,
  kMode,
  kAdd,
  kRemove,
  kRename,
  kWithAncestors,
  kWithSubtree,
  kDryRun,
  kOutput,
  kBackup,
  kOverwriteOriginal,
  kPreserveMtime,
  kSidecar,
  kSidecarName,
  kHelp,
};

struct OptionRow {
  OptionId id;
  const char* long_name;   // "--jobs"
  const char* short_name;  // "-q", or nullptr
  // A second word for it, as exiftool spells it ("-ext"), or nullptr.
  const char* exiftool_name;
  const char* value_name;  // "N" when the option takes a value, else nullptr
  // What a shell may offer for the value: words ("xmp exif iptc"), "FILE"
  // for a path, "EXT" for the extensions of the format table, or nullptr.
  const char* completions;
  CommandSet commands;
  const char* help;  // unwrapped
};

std::span<const CommandRow> CommandRows();
std::span<const OptionRow> OptionRows();

const CommandRow& CommandRowOf(CommandKind kind);
std::optional<CommandKind> FindCommand(std::string_view name);
// "--jobs", "-q" or "-ext"; null when no option has the name.
const OptionRow* FindOption(std::string_view name);

inline bool Takes(const OptionRow& option, CommandKind kind) {
  return (option.commands & Bit(kind)) != 0;
}

// The first paragraphs of `concord --help` and of the manual page.
std::span<const char* const> IntroParagraphs();
// What the exit status means, one paragraph.
const char* ExitStatusText();

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_OPTION_TABLE_H_
