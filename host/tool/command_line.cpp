// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "text.h"

namespace concord_tool {
namespace {

constexpr unsigned kMaxJobs = 256;

std::string PropertyLines() {
  std::string out;
  for (const Property& property : Properties()) {
    std::string line = "  " + std::string(property.name);
    if (property.alias != nullptr) line += " (or " + std::string(property.alias) + ")";
    if (line.size() < 36) line.resize(36, ' ');
    out += line + " " + property.summary + "\n";
  }
  return out;
}

constexpr const char* kCommonOptions =
    "  --jobs N        process N files at a time (default 1)\n"
    "  --help          show this text\n";

struct Cursor {
  int argc;
  const char* const* argv;
  int index;
  bool AtEnd() const { return index >= argc; }
  std::string_view Peek() const { return argv[index]; }
};

std::optional<CommandKind> CommandFromName(std::string_view name) {
  if (name == "read") return CommandKind::kRead;
  if (name == "write") return CommandKind::kWrite;
  if (name == "remove") return CommandKind::kRemove;
  if (name == "sync") return CommandKind::kSync;
  if (name == "check") return CommandKind::kCheck;
  return std::nullopt;
}

// "--name=value" or "--name value"; nullopt when the option is not `name`.
// An option that wants a value and has none sets *missing.
std::optional<std::string_view> OptionValue(Cursor* cursor, std::string_view name, bool* missing) {
  const std::string_view arg = cursor->Peek();
  if (arg == name) {
    if (cursor->index + 1 >= cursor->argc) {
      *missing = true;
      return std::string_view();
    }
    cursor->index += 2;
    return std::string_view(cursor->argv[cursor->index - 1]);
  }
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    cursor->index += 1;
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

bool Allows(CommandKind kind, std::string_view option) {
  if (option == "--jobs" || option == "--help") return true;
  if (option == "--json") return kind == CommandKind::kRead || kind == CommandKind::kCheck;
  if (option == "--form") {
    return kind == CommandKind::kRead || kind == CommandKind::kWrite ||
           kind == CommandKind::kRemove;
  }
  if (option == "--mode") {
    return kind == CommandKind::kWrite || kind == CommandKind::kRemove ||
           kind == CommandKind::kSync;
  }
  if (option == "--add" || option == "--remove") return kind == CommandKind::kWrite;
  return false;
}

struct Assignment {
  const Property* property = nullptr;
  std::string_view value;
};

// "NAME=VALUE" whose NAME is a property; nullopt for anything else.
std::optional<Assignment> SplitAssignment(std::string_view arg) {
  const size_t equals = arg.find('=');
  if (equals == std::string_view::npos || equals == 0) return std::nullopt;
  const Property* property = FindProperty(arg.substr(0, equals));
  if (property == nullptr) return std::nullopt;
  return Assignment{property, arg.substr(equals + 1)};
}

Edit& EditFor(CommandLine* line, const Property* property) {
  for (Edit& edit : line->edits) {
    if (edit.property == property) return edit;
  }
  line->edits.push_back(Edit{property, {}, {}, {}});
  return line->edits.back();
}

std::string SeeHelp(CommandKind kind) {
  return std::string(" (see 'concord ") + CommandName(kind) + " --help')";
}

// Adds one assignment of a write; returns an error message or empty.
std::string AddAssignment(CommandLine* line, std::string_view option, std::string_view arg) {
  const std::optional<Assignment> assignment = SplitAssignment(arg);
  if (!assignment) {
    return std::string(option) + " wants NAME=ITEM with a list property, got '" + std::string(arg) +
           "'";
  }
  const Property& property = *assignment->property;
  std::optional<std::u16string> value = FromUtf8(assignment->value);
  if (!value) return std::string(property.name) + ": the value is not valid UTF-8";
  if (value->empty()) {
    return std::string(property.name) +
           "= has an empty value; to remove the property use 'concord remove " + property.name +
           " FILE'";
  }
  if (!option.empty() && property.kind != ValueKind::kList) {
    return std::string(option) + " works on lists (Creator, Keywords), not on " + property.name;
  }
  Edit& edit = EditFor(line, &property);
  if (option == "--add") {
    edit.add.push_back(std::move(*value));
  } else if (option == "--remove") {
    edit.remove.push_back(std::move(*value));
  } else {
    if (!edit.values.empty() && property.kind != ValueKind::kList) {
      return std::string(property.name) + " takes one value; only lists take several";
    }
    edit.values.push_back(std::move(*value));
  }
  if (!edit.values.empty() && (!edit.add.empty() || !edit.remove.empty())) {
    return std::string(property.name) + ": give either values or --add/--remove, not both";
  }
  return {};
}

}  // namespace

const char* CommandName(CommandKind kind) {
  switch (kind) {
    case CommandKind::kRead:
      return "read";
    case CommandKind::kWrite:
      return "write";
    case CommandKind::kRemove:
      return "remove";
    case CommandKind::kSync:
      return "sync";
    case CommandKind::kCheck:
      return "check";
  }
  return "?";
}

std::string GeneralHelp() {
  return std::string(
             "concord keeps the Exif, IPTC-IIM and XMP metadata of JPEG and TIFF files in step,\n"
             "following the Metadata Working Group's guidelines.\n"
             "\n"
             "usage: concord COMMAND [OPTIONS] ARGUMENTS...\n"
             "       concord COMMAND --help\n"
             "\n"
             "commands:\n"
             "  read    print the fourteen reconciled properties of each file\n"
             "  write   set properties in every form, bring the forms into step and save\n"
             "  remove  remove properties from every form and save\n"
             "  sync    bring every property into step, refresh the IPTC digest and save\n"
             "  check   report where the forms disagree and the state of the IPTC digest\n"
             "\n"
             "properties (ExifTool's MWG tag names, matched in any case):\n") +
         PropertyLines() +
         "\n"
         "Directories are walked recursively for .jpg, .jpeg, .jpe, .tif and .tiff files.\n"
         "A file is saved only when everything asked for it succeeded; otherwise it is left\n"
         "exactly as it was.\n"
         "\n"
         "exit status: 0 success; 1 when any file failed (check: or has forms that disagree);\n"
         "2 for a usage error.\n";
}

std::string CommandHelp(CommandKind kind) {
  switch (kind) {
    case CommandKind::kRead:
      return std::string(
                 "usage: concord read [--json] [--form xmp|exif|iptc] [--jobs N] FILE|DIR...\n"
                 "\n"
                 "Prints the fourteen properties of each file as the policy reconciles them: each\n"
                 "is read through the chosen form's path (XMP by default) and the policy picks "
                 "the\n"
                 "form to trust. A property the chosen form does not hold is read through XMP.\n"
                 "Orientation and LocationCreated are read from Exif directly.\n"
                 "\n"
                 "options:\n"
                 "  --json          print a JSON array of objects with \"SourceFile\", as exiftool "
                 "-j\n"
                 "  --form F        read through the xmp (default), exif or iptc path\n") +
             kCommonOptions;
    case CommandKind::kWrite:
      return std::string(
                 "usage: concord write [--form xmp|exif|iptc] [--mode 0|1] [--jobs N]\n"
                 "                     NAME=VALUE... [--add NAME=ITEM] [--remove NAME=ITEM] "
                 "FILE...\n"
                 "\n"
                 "Writes each value through the policy (the chosen form first, then the others it\n"
                 "allows), brings the forms into step, stamps ModifyDate, refreshes the IPTC "
                 "digest\n"
                 "and saves. If another program changed the IPTC data since the digest was made,\n"
                 "every property is first brought into step from the form the policy trusts, so\n"
                 "that edit is kept. Lists (Creator, Keywords) take repeated NAME=VALUE "
                 "arguments,\n"
                 "or --add/--remove of one item at a time. Dates take any of "
                 "2010-01-31T10:15:30+02:00,\n"
                 "2010:01:31 10:15:30, 20100131 or 101530+0100 (a time alone changes the time).\n"
                 "An explicit ModifyDate is kept instead of the current time.\n"
                 "\n"
                 "options:\n"
                 "  --form F        write through the xmp (default), exif or iptc path\n"
                 "  --mode 0|1      1 (default): keep IPTC and refresh its digest;\n"
                 "                  0: remove the IPTC block and its digest after the write\n"
                 "  --add NAME=ITEM     add one item to a list\n"
                 "  --remove NAME=ITEM  remove one item from a list\n") +
             kCommonOptions +
             "\n"
             "An argument NAME=VALUE whose NAME is a property is an assignment; name a file\n"
             "that looks like one as ./NAME=VALUE.\n";
    case CommandKind::kRemove:
      return std::string(
                 "usage: concord remove [--form xmp|exif|iptc] [--mode 0|1] [--jobs N] NAME... "
                 "FILE...\n"
                 "\n"
                 "Removes each named property from every form that holds it, brings the forms "
                 "into\n"
                 "step, refreshes the IPTC digest and saves. Leading arguments that are property\n"
                 "names are names; the rest are files.\n"
                 "\n"
                 "options:\n"
                 "  --form F        remove through the xmp (default), exif or iptc path\n"
                 "  --mode 0|1      as for write\n") +
             kCommonOptions;
    case CommandKind::kSync:
      return std::string(
                 "usage: concord sync [--mode 0|1] [--jobs N] FILE|DIR...\n"
                 "\n"
                 "Brings every property into step across Exif, IPTC and XMP from the form the\n"
                 "policy trusts, fills in a missing creation date, stamps ModifyDate and then, in\n"
                 "mode 1 (default), refreshes the IPTC digest, or in mode 0 removes the IPTC "
                 "block\n"
                 "and its digest. Saves each file.\n"
                 "\n"
                 "options:\n"
                 "  --mode 0|1      1 (default): keep IPTC and refresh its digest; 0: drop "
                 "IPTC\n") +
             kCommonOptions;
    case CommandKind::kCheck:
      return std::string(
                 "usage: concord check [--json] [--jobs N] FILE|DIR...\n"
                 "\n"
                 "Reads every property from Exif, IPTC and XMP separately and prints one line per\n"
                 "problem: a property whose forms disagree (with each form's value) and an IPTC\n"
                 "digest that differs from the IPTC data (another program changed IPTC). A file\n"
                 "without problems gets one line saying so. Exits 1 when anything disagrees.\n"
                 "Dates agree when they name the same instant; an IPTC text agrees when it is the\n"
                 "other forms' text cut at the IPTC length limit; IPTC keeps only the first item "
                 "of\n"
                 "a list.\n"
                 "\n"
                 "options:\n"
                 "  --json          print a JSON array of objects with \"SourceFile\"\n") +
             kCommonOptions;
  }
  return {};
}

ParseOutcome ParseCommandLine(int argc, const char* const* argv) {
  Cursor cursor{argc, argv, 1};
  if (cursor.AtEnd()) return UsageError{"no command given (see 'concord --help')"};
  const std::string_view first = cursor.Peek();
  if (first == "--help" || first == "-h" || first == "help") return HelpRequest{GeneralHelp()};
  if (first == "--version") return VersionRequest{};
  const std::optional<CommandKind> kind = CommandFromName(first);
  if (!kind) {
    if (!first.empty() && first[0] == '-') {
      return UsageError{"unknown option '" + std::string(first) + "' (see 'concord --help')"};
    }
    return UsageError{"unknown command '" + std::string(first) + "' (see 'concord --help')"};
  }
  ++cursor.index;

  CommandLine line;
  line.kind = *kind;
  std::vector<std::string_view> positional;
  bool options_ended = false;
  while (!cursor.AtEnd()) {
    const std::string_view arg = cursor.Peek();
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      ++cursor.index;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      ++cursor.index;
      continue;
    }
    if (arg == "--help" || arg == "-h") return HelpRequest{CommandHelp(*kind)};
    const std::string_view option_name = arg.substr(0, arg.find('='));
    if (!Allows(*kind, option_name)) {
      return UsageError{std::string(CommandName(*kind)) + " has no option '" +
                        std::string(option_name) + "'" + SeeHelp(*kind)};
    }
    if (arg == "--json") {
      line.json = true;
      ++cursor.index;
      continue;
    }
    bool missing = false;
    std::optional<std::string_view> value;
    if ((value = OptionValue(&cursor, "--jobs", &missing))) {
      if (missing) return UsageError{"--jobs needs a number" + SeeHelp(*kind)};
      unsigned jobs = 0;
      const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), jobs);
      if (error != std::errc() || end != value->data() + value->size() || jobs == 0 ||
          jobs > kMaxJobs) {
        return UsageError{"--jobs wants a number from 1 to " + std::to_string(kMaxJobs) +
                          ", got '" + std::string(*value) + "'"};
      }
      line.jobs = jobs;
    } else if ((value = OptionValue(&cursor, "--form", &missing))) {
      if (missing) return UsageError{"--form needs xmp, exif or iptc" + SeeHelp(*kind)};
      std::string form(*value);
      for (char& c : form) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (form == "xmp") {
        line.form = Form::kXmp;
      } else if (form == "exif") {
        line.form = Form::kExif;
      } else if (form == "iptc") {
        line.form = Form::kIptc;
      } else {
        return UsageError{"--form wants xmp, exif or iptc, got '" + std::string(*value) + "'"};
      }
    } else if ((value = OptionValue(&cursor, "--mode", &missing))) {
      if (missing) return UsageError{"--mode needs 0 or 1" + SeeHelp(*kind)};
      if (*value == "0") {
        line.mode = 0;
      } else if (*value == "1") {
        line.mode = 1;
      } else {
        return UsageError{"--mode wants 0 (drop IPTC) or 1 (keep IPTC), got '" +
                          std::string(*value) + "'"};
      }
    } else if ((value = OptionValue(&cursor, "--add", &missing)) ||
               (value = OptionValue(&cursor, "--remove", &missing))) {
      if (missing) return UsageError{std::string(option_name) + " needs NAME=ITEM"};
      const std::string message = AddAssignment(&line, option_name, *value);
      if (!message.empty()) return UsageError{message};
    } else {
      return UsageError{std::string(CommandName(*kind)) + " has no option '" +
                        std::string(option_name) + "'" + SeeHelp(*kind)};
    }
  }

  size_t first_operand = 0;
  if (*kind == CommandKind::kWrite) {
    for (; first_operand < positional.size(); ++first_operand) {
      if (!SplitAssignment(positional[first_operand])) break;
      const std::string message = AddAssignment(&line, {}, positional[first_operand]);
      if (!message.empty()) return UsageError{message};
    }
    for (size_t i = first_operand; i < positional.size(); ++i) {
      if (SplitAssignment(positional[i])) {
        return UsageError{"'" + std::string(positional[i]) +
                          "' comes after a file: give NAME=VALUE before the files"};
      }
    }
    if (line.edits.empty())
      return UsageError{"write needs at least one NAME=VALUE" + SeeHelp(*kind)};
  } else if (*kind == CommandKind::kRemove) {
    for (; first_operand < positional.size(); ++first_operand) {
      const Property* property = FindProperty(positional[first_operand]);
      if (property == nullptr) break;
      bool seen = false;
      for (const Property* named : line.removals) seen = seen || named == property;
      if (!seen) line.removals.push_back(property);
    }
    if (line.removals.empty()) {
      return UsageError{positional.empty()
                            ? "remove needs property names and files" + SeeHelp(*kind)
                            : "'" + std::string(positional.front()) + "' is not a property name" +
                                  SeeHelp(*kind)};
    }
  }
  for (size_t i = first_operand; i < positional.size(); ++i) {
    line.operands.emplace_back(positional[i]);
  }
  if (line.operands.empty()) {
    return UsageError{std::string(CommandName(*kind)) + " needs at least one file" +
                      SeeHelp(*kind)};
  }
  return line;
}

}  // namespace concord_tool
