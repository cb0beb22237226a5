// SPDX-License-Identifier: MIT
#include "host/tool/man_page.h"

#include "host/tool/file_formats.h"
#include "host/tool/help_text.h"
#include "host/tool/option_table.h"
#include "host/tool/property_table.h"

namespace concord::tool {
namespace {

// Text for roff: backslashes and minus signs escaped, and a line that would
// start with a control character protected.
std::string Roff(std::string_view text) {
  // A new text counts as a line start even when the caller appends it in mid-line, as Bold does
  // after "\fB". The "\&" put there has no width, so ".jpg" becomes "\&.jpg" and still prints as
  // ".jpg".
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out.push_back(c);
    }
    // A newline inside the text arms the check again, so a "." or "'" opening any later line is
    // protected as well.
    line_start = c == '\n';
  }
  return out;
}

// Takes plain text and escapes it here: "a-b" gives "\fBa\-b\fR". Text that already went through
// Roff would have its backslashes escaped twice. "\fR" goes back to roman, not to the font before,
// so these calls do not nest.
std::string Bold(std::string_view text) { return "\\fB" + Roff(text) + "\\fR"; }
std::string Italic(std::string_view text) { return "\\fI" + Roff(text) + "\\fR"; }

// The tag line of an option in the man page, already escaped, so it must not pass through Roff
// again. The long name is the one spelling every row must have; the short name, the exiftool name
// and the value name are left out when null.
std::string OptionHead(const OptionRow& option) {
  std::string out;
  if (option.short_name != nullptr) out = Bold(option.short_name) + ", ";
  out += Bold(option.long_name);
  if (option.exiftool_name != nullptr) out += ", " + Bold(option.exiftool_name);
  if (option.value_name != nullptr) out += " " + Italic(option.value_name);
  return out;
}

// The commands that take an option, in the order of the command table, as plain text that the
// caller escapes. The full set is tested first so that it reads "every command" instead of a list
// of all the names.
std::string CommandList(CommandSet commands) {
  if (commands == kAllCommands) return "every command";
  std::string out;
  for (const CommandRow& row : CommandRows()) {
    if ((commands & Bit(row.kind)) == 0) continue;
    if (!out.empty()) out += ", ";
    out += row.name;
  }
  return out;
}

// "'--files-from'|'-@'": quoted, since bash-completion turns extglob on
// and an unquoted "@" could begin a pattern.
std::string CasePattern(const OptionRow& option) {
  std::string pattern = "'" + std::string(option.long_name) + "'";
  if (option.short_name != nullptr) pattern += "|'" + std::string(option.short_name) + "'";
  if (option.exiftool_name != nullptr) pattern += "|'" + std::string(option.exiftool_name) + "'";
  return pattern;
}

}  // namespace

// Builds the page from top to bottom. Text from the tables goes through Roff, Bold or Italic,
// while the literals here hold requests and hand-made escapes and are appended as they are. Each
// request must start its own line, so every piece ends with a newline before the next one begins.
std::string ManPage(const std::string& version) {
  std::string out;
  out += ".TH CONCORD 1 \"\" \"concord " + Roff(version) + "\" \"User Commands\"\n";
  out += ".SH NAME\nconcord \\- keep the Exif, IPTC and XMP metadata of photos in step\n";
  out += ".SH SYNOPSIS\n";
  for (const CommandRow& command : CommandRows()) {
    // Without ".br" roff would fill the synopsis lines into one paragraph.
    out += ".B concord " + Roff(command.name) + "\n[\\fIOPTIONS\\fR] " + Roff(command.arguments) +
           "\n.br\n";
  }
  out += ".B concord\n\\fICOMMAND\\fR \\fB\\-\\-help\\fR\n.br\n";
  out += ".B concord \\-\\-help properties\n";
  out += ".SH DESCRIPTION\n";
  for (const char* paragraph : IntroParagraphs()) out += ".PP\n" + Roff(paragraph) + "\n";
  out += ".PP\n" + Roff(WalkText()) + "\n";
  out += ".SH COMMANDS\n";
  for (const CommandRow& command : CommandRows()) {
    out += ".SS " + Roff(command.name) + "\n";
    out += Bold("concord " + std::string(command.name)) + " [" + Italic("OPTIONS") + "] " +
           Roff(command.arguments) + "\n";
    for (const char* paragraph : command.paragraphs) out += ".PP\n" + Roff(paragraph) + "\n";
    out += ".PP\nOptions:";
    bool first = true;
    for (const OptionRow& option : OptionRows()) {
      // Options of every command are left out here and covered by the closing words, so that only
      // those particular to this command are named.
      if (!Takes(option, command.kind) || option.commands == kAllCommands) continue;
      out += std::string(first ? " " : ", ") + Bold(option.long_name);
      first = false;
    }
    // While first is still true no option was named, and the line reads "Options: those of every
    // command."; otherwise it ends ", and those of every command."
    out += std::string(first ? " " : ", and ") + "those of every command.\n";
  }
  out += ".SH OPTIONS\n";
  for (const OptionRow& option : OptionRows()) {
    // ".TP" takes the next line as the tag and what follows as the indented body, so the head has
    // to stay on a single line. The full stop is added here, after the list of commands.
    out += ".TP\n" + OptionHead(option) + "\n" + Roff(option.help) + " (" +
           Roff(CommandList(option.commands)) + ").\n";
  }
  out += ".SH PROPERTIES\n.PP\nProperties are named as ExifTool's MWG tags, in any case.\n";
  for (const Property& property : Properties()) {
    std::string name = Bold(property.name);
    if (property.alias != nullptr) name += " (or " + Bold(property.alias) + ")";
    out += ".TP\n" + name + "\n" + Roff(property.summary) + ".\n";
    out += ".br\nExif: " + Roff(property.exif_item) + "\n";
    out += ".br\nIPTC: " + Roff(property.iptc_item) + "\n";
    out += ".br\nXMP: " + Roff(property.xmp_item) + "\n";
  }
  for (const std::string& note : PropertyNotes()) out += ".PP\n" + Roff(note) + "\n";
  out += ".SH EXIT STATUS\n" + Roff(ExitStatusText()) + "\n";
  out += ".SH EXAMPLES\n";
  // The first of each pair carries its roff escapes already, so Bold would double its backslashes;
  // the second is plain text without a final full stop.
  static constexpr std::pair<const char*, const char*> kExamples[] = {
      {"concord check photos/", "where the forms of every photo under photos/ disagree"},
      {"concord write Rating=4 Keywords=river Keywords=bridge IMG_0001.jpg",
       "set the rating and the keywords in every form"},
      {"find . \\-name '*.jpg' \\-newer stamp | concord sync \\-@ \\-",
       "bring the photos changed since stamp into step"},
      {"concord sync \\-\\-dry\\-run \\-v photos/",
       "show what a sync would change, and save nothing"},
  };
  for (const auto& [command, what] : kExamples) {
    // The commands are written for roff already.
    out += ".TP\n\\fB" + std::string(command) + "\\fR\n" + Roff(what) + ".\n";
  }
  out += ".SH SEE ALSO\n.BR exiftool (1),\n.BR exiv2 (1)\n";
  return out;
}

// Writes the script in the order it decides: find the command among the earlier words, complete
// the value of the option just before the cursor, then command names, options, property names and
// at last file names. Table names are set between single quotes and split at spaces, so none may
// hold either.
std::string BashCompletion() {
  std::string commands;
  for (const CommandRow& command : CommandRows()) {
    if (!commands.empty()) commands += ' ';
    commands += command.name;
  }
  std::string names;
  for (const Property& property : Properties()) {
    if (!names.empty()) names += ' ';
    names += property.name;
  }
  std::string out =
      "# bash completion for concord, made by `concord --generate bash-completion`.\n"
      "_concord() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  local command='' i word\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    word=${COMP_WORDS[i]}\n"
      "    case $word in\n";
  // Skip the value of an option that takes one while looking for the command.
  std::string valued;
  for (const OptionRow& option : OptionRows()) {
    if (option.value_name == nullptr) continue;
    if (!valued.empty()) valued += '|';
    valued += CasePattern(option);
  }
  // This pattern comes before "-*" because case takes the first match. For an option -x with a
  // value, "concord -x read write" skips "read" and finds the command "write"; without the extra
  // step "read" would be taken for it.
  out += "      " + valued + ") ((i++)) ;;\n";
  out +=
      "      -*) ;;\n"
      "      *) command=$word; break ;;\n"
      "    esac\n"
      "  done\n"
      "  case $prev in\n";
  for (const OptionRow& option : OptionRows()) {
    if (option.value_name == nullptr) continue;
    const std::string pattern = CasePattern(option);
    std::string words;
    // An option that takes a value but has no completions returns at once, so that neither file
    // nor property names are offered as its value.
    if (option.completions == nullptr) {
      out += "    " + pattern + ") return ;;\n";
      continue;
    }
    // A string_view makes the comparisons below compare characters; with the bare pointer they
    // would compare addresses.
    const std::string_view kind = option.completions;
    if (kind == "FILE") {
      out += "    " + pattern + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
      continue;
    }
    words = kind == "EXT" ? ExtensionList(false) : std::string(kind);
    // compgen -W splits its list at white space, so "a,b" from the table becomes "a b".
    for (char& c : words) c = c == ',' ? ' ' : c;
    out +=
        "    " + pattern + ") COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\")); return ;;\n";
  }
  // With no command found yet, the script offers command names or the two global options and
  // returns, so the parts after this can rely on $command being set.
  out +=
      "  esac\n"
      "  if [[ -z $command ]]; then\n"
      "    if [[ $cur == -* ]]; then\n"
      "      COMPREPLY=($(compgen -W '--help --version' -- \"$cur\"))\n"
      "    else\n"
      "      COMPREPLY=($(compgen -W '" +
      commands +
      "' -- \"$cur\"))\n"
      "    fi\n"
      "    return\n"
      "  fi\n"
      "  if [[ $cur == -* ]]; then\n"
      "    case $command in\n";
  for (const CommandRow& command : CommandRows()) {
    std::string options;
    for (const OptionRow& option : OptionRows()) {
      // Unlike the man page's list, this one keeps the options of every command, in all their
      // spellings.
      if (!Takes(option, command.kind)) continue;
      if (!options.empty()) options += ' ';
      options += option.long_name;
      if (option.short_name != nullptr) options += std::string(" ") + option.short_name;
      if (option.exiftool_name != nullptr) options += std::string(" ") + option.exiftool_name;
    }
    out += "      " + std::string(command.name) + ") COMPREPLY=($(compgen -W '" + options +
           "' -- \"$cur\")) ;;\n";
  }
  // For write, names are offered with "=" attached and no space after, so the value can be typed
  // straight on. A word with a slash is taken for a path, and a word that matches no property
  // falls through to file names.
  out +=
      "    esac\n"
      "    return\n"
      "  fi\n"
      "  local names='" +
      names +
      "'\n"
      "  case $command in\n"
      "    write)\n"
      "      if [[ $cur != */* && $cur != *=* ]]; then\n"
      "        local name assignments=''\n"
      "        for name in $names; do assignments+=\"$name= \"; done\n"
      "        COMPREPLY=($(compgen -W \"$assignments\" -- \"$cur\"))\n"
      "        if ((${#COMPREPLY[@]})); then compopt -o nospace 2>/dev/null; return; fi\n"
      "      fi ;;\n"
      "    remove)\n"
      "      if [[ $cur != */* ]]; then\n"
      "        COMPREPLY=($(compgen -W \"$names\" -- \"$cur\"))\n"
      "        if ((${#COMPREPLY[@]})); then return; fi\n"
      "      fi ;;\n"
      "  esac\n"
      "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "}\n"
      "complete -o filenames -F _concord concord\n";
  return out;
}

}  // namespace concord::tool
