// SPDX-License-Identifier: MIT
// The help screens, made from the command, option and property tables and
// wrapped for an 80-column terminal.
#ifndef CONCORD_HOST_TOOL_HELP_TEXT_H_
#define CONCORD_HOST_TOOL_HELP_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "host/tool/option_table.h"

namespace concord::tool {

// `concord --help`.
std::string GeneralHelp();
// `concord COMMAND --help`.
std::string CommandHelp(CommandKind kind);
// `concord --help properties`: every property with the item each form
// keeps it in, and where concord's rules differ from other MWG readers.
std::string PropertiesHelp();

// The paragraphs of `concord --help properties` below its table, shared
// with the manual page.
std::vector<std::string> PropertyNotes();

// Words of text laid out in lines of at most width columns, each line
// started with indent; a word longer than a line stands alone.
std::string Wrap(std::string_view text, size_t width, std::string_view indent);

// "--form F" or "-o, --output OUT".
std::string OptionSynopsis(const OptionRow& option);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_HELP_TEXT_H_
