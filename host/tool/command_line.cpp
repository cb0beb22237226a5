// SPDX-License-Identifier: MIT
// Parsing runs in small steps: the requests that need no command (help,
// version), finding the command, the options (driven by the option table),
// then the positional arguments of the command, and last the checks that
// look at the whole line.
#include "host/tool/command_line.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "host/formats/ascii_case.h"
#include "host/tool/help_text.h"
#include "host/tool/structured_property.h"
#include "host/tool/text.h"
#include "host/tool/value_check.h"

namespace concord::tool {
namespace {

// Turns argv into one outcome: a filled CommandLine, a request for help, the version or generated
// text, or a usage error. The first error ends the parse. Helpers that return a string use the
// empty string for success and a message for refusal. The search for the command and the later
// reading of options both split words with SplitOption, so they agree on which word is an option's
// value. Options are applied before the positional arguments, because --add, --remove and --rename
// create edits that the assignments are then checked against.
constexpr unsigned kMaxJobs = 256;

using Args = std::vector<std::string_view>;

// The text starts with a blank, so callers append it directly to their message.
std::string SeeHelp(CommandKind kind) {
  return std::string(" (see 'concord ") + CommandName(kind) + " --help')";
}

// Removes spaces and tabs at both ends, without copying: the result points into the same text. It
// lets a quoted argument such as "Title = x" still name its property.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A lone "-" is no option, so it can stand for standard input or be an operand. "--" does pass
// this test, so callers have to handle it themselves.
bool IsOptionLike(std::string_view arg) { return arg.size() >= 2 && arg[0] == '-'; }

// A plain word: what a property name looks like, and what no path to a
// photo does (it has no "." nor "/").
bool LooksLikeName(std::string_view text) {
  // TakeAssignments passes an empty view for an argument without "=" and relies on false here.
  if (text.empty()) return false;
  const char first = text[0];
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return false;
  for (const char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_' && c != '-' && c != ':') return false;
  }
  return true;
}

// An option as written: "--jobs=4" is the name "--jobs" with the value
// "4" attached, "-o=OUT" the name "-o" with "OUT", "-ext" a word of its
// own. "-oOUT" is the name "-o" glued to the rest of a word: refused, so
// that "-overwrite_original" misspelt never becomes "-o verwrite_original".
struct OptionWord {
  const OptionRow* row = nullptr;
  std::string_view name;
  std::optional<std::string_view> attached;
  bool glued = false;
};

OptionWord SplitOption(std::string_view arg) {
  OptionWord word;
  const size_t equals = arg.find('=');
  // A long option, or a word whose text before "=" is in the option table, is taken whole:
  // "-ext=jpg" gives the name "-ext" and the value "jpg". Without "=", substr(0, npos) is the
  // entire word.
  if (arg.substr(0, 2) == "--" || FindOption(arg.substr(0, equals)) != nullptr) {
    word.name = arg.substr(0, equals);
    if (equals != std::string_view::npos) word.attached = arg.substr(equals + 1);
  } else {
    // Here the text before "=" is no known option. "-x=1" is reported under the name "-x", and
    // "-oOUT" becomes "-o" with "OUT" glued on.
    word.name = arg.substr(0, 2);
    if (arg.size() > 2 && arg[2] == '=') {
      word.attached = arg.substr(3);
    } else if (arg.size() > 2) {
      word.attached = arg.substr(2);
      word.glued = true;
    }
  }
  word.row = FindOption(word.name);
  // A glued word keeps its row only if the option wants a value, so that TakeOptions can suggest
  // the two accepted spellings.
  if (word.glued && (word.row == nullptr || word.row->value_name == nullptr)) {
    word.name = arg;  // "-qv" and the like: report the whole word
    word.row = nullptr;
    word.attached.reset();
  }
  return word;
}

std::string UnknownOption(const OptionWord& word, const std::string& see) {
  // For "-qv" the first two characters, "-q", are a known option, so the hint about separate
  // letters replaces the pointer to the help.
  const bool one_letter_run =
      word.name.size() > 2 && word.name[1] != '-' && FindOption(word.name.substr(0, 2)) != nullptr;
  return "unknown option '" + std::string(word.name) + "'" +
         (one_letter_run ? " (one-letter options are given one at a time: -q -v, not -qv)" : see);
}

// --- step 1: requests without a command -------------------------------------

std::optional<ParseOutcome> TopLevelRequest(const Args& args) {
  // Only the first argument is looked at, and args must not be empty. An empty result means that
  // normal parsing goes on; --help after a command is answered by TakeOptions.
  const std::string_view first = args.front();
  if (first == "--help" || first == "-h" || first == "help") {
    if (args.size() == 1) return HelpRequest{GeneralHelp()};
    const std::string_view topic = args[1];
    if (topic == "properties") return HelpRequest{PropertiesHelp()};
    if (const std::optional<CommandKind> kind = FindCommand(topic)) {
      return HelpRequest{CommandHelp(*kind)};
    }
    return UsageError{"no help on '" + std::string(topic) +
                      "': ask for a command (read, write, remove, sync, check) or properties"};
  }
  if (first == "--version") return VersionRequest{};
  if (first == "--generate") {
    if (args.size() == 2 && (args[1] == "man" || args[1] == "bash-completion")) {
      return GenerateRequest{std::string(args[1])};
    }
    return UsageError{"--generate wants man or bash-completion"};
  }
  return std::nullopt;
}

// --- step 2: the command, wherever the options before it end --------------

struct Found {
  CommandKind kind;
  Args rest;  // every argument but the command
};

std::variant<Found, UsageError> FindCommandWord(const Args& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // After "--" there are only operands, so a command is not looked for there.
    if (arg == "--") break;
    if (IsOptionLike(arg)) {
      const OptionWord word = SplitOption(arg);
      if (word.row == nullptr) {
        return UsageError{UnknownOption(word, " (see 'concord --help')")};
      }
      // Steps over the option's value, which could otherwise be taken for the command: in "--jobs
      // 4 write" the word "4" is passed. If the value is missing at the end of the line, the loop
      // ends and no command is found.
      if (word.row->value_name != nullptr && !word.attached) ++i;
      continue;
    }
    const std::optional<CommandKind> kind = FindCommand(arg);
    if (!kind) {
      return UsageError{"unknown command '" + std::string(arg) + "' (see 'concord --help')"};
    }
    Found found{*kind, {}};
    // The words before and after the command are joined in their order, so "-q read a.jpg" leaves
    // "-q a.jpg". Whether the command takes these options is checked later, once its kind is
    // known.
    found.rest.insert(found.rest.end(), args.begin(), args.begin() + static_cast<long>(i));
    found.rest.insert(found.rest.end(), args.begin() + static_cast<long>(i) + 1, args.end());
    return found;
  }
  return UsageError{"no command given (see 'concord --help')"};
}

// --- step 3: options ----------------------------------------------------------

std::string CheckedText(const Property& property, std::string_view utf8, std::u16string* out) {
  // Text that is not valid UTF-8 is refused before *out is written. After that *out holds the text
  // even if CheckValue refuses it, so callers use it only when the message is empty.
  std::optional<std::u16string> value = FromUtf8(utf8);
  if (!value) return std::string(property.name) + ": the value is not valid UTF-8";
  *out = std::move(*value);
  return CheckValue(property, out);
}

// Keeps one Edit per property, so values, --add, --remove and --rename of the same property meet
// in one place and can be checked for conflicts. The reference is good only until the next call
// that adds an edit, since the vector may then move its elements.
Edit& EditFor(CommandLine* line, const Property* property) {
  for (Edit& edit : line->edits) {
    if (edit.property == property) return edit;
  }
  line->edits.push_back(Edit{property, {}, {}, {}});
  return line->edits.back();
}

// --add NAME=ITEM and --remove NAME=ITEM.
std::string ListItem(CommandLine* line, std::string_view option, std::string_view arg) {
  // Splits at the first "=", so an item may contain more of them: "Keywords=a=b" is the item
  // "a=b". An empty name is refused here, while an empty item goes on to the value check.
  const size_t equals = arg.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    return std::string(option) + " wants NAME=ITEM with a list property, got '" + std::string(arg) +
           "'";
  }
  const std::string_view name = TrimBlanks(arg.substr(0, equals));
  const Property* property = FindProperty(name);
  if (property == nullptr) return NotAProperty(name);
  if (!TakesItems(*property)) {
    return std::string(option) +
           " works on lists (Creator, Keywords, HierarchicalKeywords, Regions), not on " +
           property->name;
  }
  std::u16string item;
  // A region is removed by its name alone.
  if (IsStructured(*property) && option == "--remove") {
    std::optional<std::u16string> text = FromUtf8(arg.substr(equals + 1));
    if (!text) return std::string(property->name) + ": the value is not valid UTF-8";
    item = std::move(*text);
    if (std::string message = CheckStructuredRemoval(*property, &item); !message.empty())
      return message;
  } else if (std::string message = CheckedText(*property, arg.substr(equals + 1), &item);
             !message.empty()) {
    return message;
  }
  // ApplyOption passes the long name from the option table and calls this for two options, so
  // whatever is not "--add" is a removal.
  Edit& edit = EditFor(line, property);
  (option == "--add" ? edit.add : edit.remove).push_back(std::move(item));
  return {};
}

// --rename Regions=OLD=NEW.
std::string RenameItem(CommandLine* line, std::string_view arg) {
  const size_t equals = arg.find('=');
  const Property* property =
      equals == std::string_view::npos ? nullptr : FindProperty(TrimBlanks(arg.substr(0, equals)));
  if (property == nullptr || property->kind != ValueKind::kRegions) {
    return "--rename wants Regions=OLD=NEW, got '" + std::string(arg) + "'";
  }
  // A property was found, so equals is a real position here.
  const std::string_view names = arg.substr(equals + 1);
  const size_t between = names.find('=');
  // Exactly one "=" may remain: "A=B" renames A to B, while "A=B=C" could be split in two ways and
  // is refused.
  if (between == std::string_view::npos || names.find('=', between + 1) != std::string_view::npos) {
    return "--rename wants Regions=OLD=NEW with one \"=\" between two names that hold none, got '" +
           std::string(arg) + "'";
  }
  std::optional<std::u16string> from = FromUtf8(names.substr(0, between));
  std::optional<std::u16string> to = FromUtf8(names.substr(between + 1));
  if (!from || !to) return std::string(property->name) + ": the value is not valid UTF-8";
  // Both names go through the check used for removing a region by name. It gets pointers into the
  // optionals, so the names moved into the edit below are the ones it left there.
  for (std::u16string* name : {&*from, &*to}) {
    if (std::string message = CheckStructuredRemoval(*property, name); !message.empty())
      return message;
  }
  EditFor(line, property).rename.emplace_back(std::move(*from), std::move(*to));
  return {};
}

// The whole value must be a number: "4x" stops before its end, while an empty value, "+4" and "-1"
// do not parse at all. A number too large for unsigned gives an error instead of wrapping, and 0
// and 257 fail the range test.
std::string Jobs(CommandLine* line, std::string_view value) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
  if (error != std::errc() || end != value.data() + value.size() || jobs == 0 || jobs > kMaxJobs) {
    return "--jobs wants a number from 1 to " + std::to_string(kMaxJobs) + ", got '" +
           std::string(value) + "'";
  }
  line->jobs = jobs;
  return {};
}

// Case does not matter, so "XMP" is accepted; the message still quotes the value as typed. A
// repeated option overwrites the earlier choice.
std::string FormOption(CommandLine* line, std::string_view value) {
  const std::string form = formats::AsciiLower(value);
  static constexpr std::pair<const char*, Form> kForms[] = {
      {"xmp", Form::kXmp}, {"exif", Form::kExif}, {"iptc", Form::kIptc}};
  for (const auto& [name, each] : kForms) {
    if (form == name) {
      line->form = each;
      return {};
    }
  }
  return "--form wants xmp, exif or iptc, got '" + std::string(value) + "'";
}

std::string ModeOption(CommandLine* line, std::string_view value) {
  if (value != "0" && value != "1") {
    return "--mode wants 0 (drop IPTC) or 1 (keep IPTC), got '" + std::string(value) + "'";
  }
  line->mode = value == "0" ? 0 : 1;
  return {};
}

std::string Extension(CommandLine* line, std::string_view value) {
  const FileFormatRow* row = FindExtension(value);
  if (row == nullptr) {
    return "--ext wants one of " + ExtensionList(false) + ", got '" + std::string(value) + "'";
  }
  // Repeated --ext options add up, unlike --form or --mode, where the last one wins.
  line->extensions.push_back(row);
  return {};
}

// The value must match exactly: "auto" is accepted and "Auto" is refused, unlike the value of
// --form.
std::string SidecarOption(CommandLine* line, std::string_view value) {
  using store::SidecarUse;
  static constexpr std::pair<const char*, store::SidecarUse> kUses[] = {
      {"auto", store::SidecarUse::kAuto},
      {"always", store::SidecarUse::kAlways},
      {"never", store::SidecarUse::kNever}};
  for (const auto& [name, use] : kUses) {
    if (value == name) {
      line->store.sidecar = use;
      return {};
    }
  }
  return "--sidecar wants auto, always or never, got '" + std::string(value) + "'";
}

std::string SidecarNameOption(CommandLine* line, std::string_view value) {
  if (value != "name" && value != "ext") {
    return "--sidecar-name wants name (IMG_1.xmp) or ext (IMG_1.CR3.xmp), got '" +
           std::string(value) + "'";
  }
  // The check above leaves two possible values, so anything but "name" is "ext" here.
  line->store.naming =
      value == "name" ? store::SidecarNaming::kName : store::SidecarNaming::kNameWithExtension;
  return {};
}

// Sets what the option asks for; returns a message when its value is refused.
std::string ApplyOption(const OptionRow& row, std::string_view value, CommandLine* line) {
  // The callers have already matched the value to the option's needs: options that take none
  // arrive with an empty view. An empty string means the option was accepted.
  switch (row.id) {
    case OptionId::kFilesFrom:
      if (value.empty()) return "-@ wants a file name, or - for standard input";
      line->file_lists.emplace_back(value);
      return {};
    case OptionId::kExt:
      return Extension(line, value);
    // --recurse and its opposite set the same field, so the later one on the line wins.
    case OptionId::kRecurse:
      line->recurse = true;
      return {};
    case OptionId::kNoRecurse:
      line->recurse = false;
      return {};
    case OptionId::kFollowLinks:
      line->follow_links = true;
      return {};
    case OptionId::kJobs:
      return Jobs(line, value);
    case OptionId::kQuiet:
      line->quiet = true;
      return {};
    case OptionId::kVerbose:
      line->verbose = true;
      return {};
    case OptionId::kJson:
      line->json = true;
      return {};
    case OptionId::kForm:
      return FormOption(line, value);
    case OptionId::kMode:
      return ModeOption(line, value);
    case OptionId::kAdd:
    case OptionId::kRemove:
      return ListItem(line, row.long_name, value);
    case OptionId::kRename:
      return RenameItem(line, value);
    case OptionId::kWithAncestors:
      line->with_ancestors = true;
      return {};
    case OptionId::kWithSubtree:
      line->with_subtree = true;
      return {};
    case OptionId::kDryRun:
      line->dry_run = true;
      return {};
    case OptionId::kOutput:
      if (value.empty()) return "-o wants the name of the file or directory to write";
      line->output = std::string(value);
      return {};
    case OptionId::kBackup:
      line->backup = true;
      return {};
    case OptionId::kOverwriteOriginal:
      line->overwrite_original = true;
      return {};
    case OptionId::kPreserveMtime:
      line->preserve_mtime = true;
      return {};
    case OptionId::kSidecar:
      return SidecarOption(line, value);
    case OptionId::kSidecarName:
      return SidecarNameOption(line, value);
    case OptionId::kHelp:
      return {};  // answered by the caller
  }
  return {};
}

// Every option, in the order given; the other arguments go to *positional.
std::variant<std::monostate, HelpRequest, UsageError> TakeOptions(const Args& args,
                                                                  CommandLine* line,
                                                                  Args* positional) {
  const CommandKind kind = line->kind;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Options and operands may be mixed: "a.jpg -q b.jpg" gives two operands and one option. After
    // "--" every word is an operand, even one that starts with "-".
    if (options_ended || !IsOptionLike(arg)) {
      positional->push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const OptionWord word = SplitOption(arg);
    if (word.row == nullptr) {
      return UsageError{UnknownOption(word, SeeHelp(kind))};
    }
    const OptionRow& row = *word.row;
    // A glued word that still has its row belongs to an option that wants a value, so attached is
    // set here.
    if (word.glued) {
      return UsageError{"'" + std::string(arg) + "': give " + std::string(word.name) + " " +
                        std::string(*word.attached) + " or " + std::string(word.name) + "=" +
                        std::string(*word.attached) +
                        " (a one-letter option never takes the rest of a word)"};
    }
    // Tested before the value is looked at, so an option foreign to the command is reported as
    // such and not as lacking a value.
    if (!Takes(row, kind)) {
      return UsageError{std::string(CommandName(kind)) + " has no option '" +
                        std::string(word.name) + "'" + SeeHelp(kind)};
    }
    // Help ends the parse at once: later words are not examined, but an error in an earlier option
    // has already been returned.
    if (row.id == OptionId::kHelp) return HelpRequest{CommandHelp(kind)};
    std::string_view value;
    if (row.value_name != nullptr) {
      // An attached value counts even when it is empty: "--jobs=" passes "" on to be refused and
      // does not take the next word. Otherwise the next word is taken whatever it looks like, as
      // in "-@ -", which matches how FindCommandWord steps over it.
      if (word.attached) {
        value = *word.attached;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return UsageError{std::string(word.name) + " needs " + row.value_name + SeeHelp(kind)};
      }
    } else if (word.attached) {
      return UsageError{std::string(word.name) + " takes no value" + SeeHelp(kind)};
    }
    if (std::string message = ApplyOption(row, value, line); !message.empty()) {
      return UsageError{message};
    }
  }
  return std::monostate{};
}

// --- step 4: what the command takes before its files -----------------------

// The leading NAME=VALUE arguments of a write, up to the first file.
std::string TakeAssignments(const Args& positional, size_t* next, CommandLine* line) {
  for (; *next < positional.size(); ++*next) {
    const std::string_view arg = positional[*next];
    const size_t equals = arg.find('=');
    if (equals == std::string_view::npos) break;
    const std::string_view name = TrimBlanks(arg.substr(0, equals));
    // "photo.v=2.jpg" has a dot before its "=", so it is the first file and ends the assignments.
    // A plain word that names no property is an error instead, which catches a misspelt name.
    if (!LooksLikeName(name)) break;
    const Property* property = FindProperty(name);
    if (property == nullptr) return NotAProperty(name);
    std::u16string value;
    if (std::string message = CheckedText(*property, arg.substr(equals + 1), &value);
        !message.empty()) {
      return message;
    }
    Edit& edit = EditFor(line, property);
    // Lists collect values in order: "Keywords=a Keywords=b" keeps both. An empty VALUE that
    // passed its check counts as a value too, because the vector is tested and not the text.
    if (!edit.values.empty() && !TakesItems(*property)) {
      return std::string(property->name) + " takes one value; only lists take several";
    }
    edit.values.push_back(std::move(value));
  }
  // From the first file on, a word that reads as NAME=VALUE is refused instead of being opened as
  // a file. This holds after "--" as well; a file with such a name can be given as "./Title=x",
  // since a name with "." or "/" is no plain word.
  for (size_t i = *next; i < positional.size(); ++i) {
    const std::string_view arg = positional[i];
    const size_t equals = arg.find('=');
    const std::string_view name =
        equals == std::string_view::npos ? std::string_view() : TrimBlanks(arg.substr(0, equals));
    if (LooksLikeName(name)) {
      if (FindProperty(name) == nullptr) return NotAProperty(name);
      return "'" + std::string(arg) + "' comes after a file: give NAME=VALUE before the files";
    }
  }
  // The edits made by options are already in the list, so this sees mixtures such as "Keywords=a
  // --add Keywords=b" in one Edit. The two flags are copied here because they may stand anywhere
  // on the line, before or after the edit they apply to.
  for (Edit& edit : line->edits) {
    if (!edit.values.empty() &&
        (!edit.add.empty() || !edit.remove.empty() || !edit.rename.empty())) {
      return std::string(edit.property->name) +
             ": give either values or --add/--remove/--rename, not both";
    }
    if (edit.property->kind == ValueKind::kKeywordTree) {
      edit.with_ancestors = line->with_ancestors;
      edit.with_subtree = line->with_subtree;
    }
  }
  // Properties are compared by address, as in EditFor. Either flag without an edit of this
  // property is refused, and --with-ancestors is the one named if both were given.
  const Property* tree = FindProperty("HierarchicalKeywords");
  const bool tree_edit = std::any_of(line->edits.begin(), line->edits.end(),
                                     [&](const Edit& edit) { return edit.property == tree; });
  if ((line->with_ancestors || line->with_subtree) && !tree_edit) {
    return std::string(line->with_ancestors ? "--with-ancestors" : "--with-subtree") +
           " goes with a change of HierarchicalKeywords";
  }
  // An --add, --remove or --rename alone is enough, since each of them creates an edit.
  if (line->edits.empty()) {
    return "write needs at least one NAME=VALUE" + SeeHelp(CommandKind::kWrite);
  }
  return {};
}

// The leading property names of a remove.
std::string TakeNames(const Args& positional, size_t* next, CommandLine* line) {
  // Stops at the first word that cannot be a name, such as "a.jpg", and leaves *next there. A file
  // called just "photo" is read as a property name; "./photo" is read as a file.
  for (; *next < positional.size() && LooksLikeName(positional[*next]); ++*next) {
    const Property* property = FindProperty(positional[*next]);
    if (property == nullptr) return NotAProperty(positional[*next]);
    bool seen = false;
    // A name given twice is kept once, at its first place.
    for (const Property* named : line->removals) seen = seen || named == property;
    if (!seen) line->removals.push_back(property);
  }
  if (line->removals.empty()) {
    return "remove needs property names before the files" + SeeHelp(CommandKind::kRemove);
  }
  return {};
}

// --- step 5: the line as a whole -------------------------------------------

std::string CheckWhole(const CommandLine& line) {
  // A list of files given with -@ is enough without operands; it is not opened here.
  if (line.operands.empty() && line.file_lists.empty()) {
    return std::string(CommandName(line.kind)) + " needs at least one file" + SeeHelp(line.kind);
  }
  if (line.quiet && line.verbose) return "-q and -v ask for opposite things; give one of them";
  // No test of the command is needed: TakeOptions has refused the options it does not take. Of
  // several conflicts, the first in this order is reported.
  if (line.backup && line.output) {
    return "--backup and -o both keep the original; give one of them";
  }
  if (line.backup && line.overwrite_original) {
    return "--backup keeps FILE_original and -overwrite_original asks for none; give one of them";
  }
  return {};
}

}  // namespace

const char* CommandName(CommandKind kind) { return CommandRowOf(kind).name; }

std::string NotAProperty(std::string_view name) {
  return "'" + std::string(name) + "' is not a property (see concord --help properties)";
}

ParseOutcome ParseCommandLine(int argc, const char* const* argv) {
  // Skips the program name. With argc 0 both ends are argv + 1, which gives an empty list. The
  // views point into argv, so no argument is copied here.
  const Args args(argv + 1, argv + (argc > 0 ? argc : 1));
  if (args.empty()) return UsageError{"no command given (see 'concord --help')"};
  if (std::optional<ParseOutcome> request = TopLevelRequest(args)) return std::move(*request);

  std::variant<Found, UsageError> found = FindCommandWord(args);
  if (auto* error = std::get_if<UsageError>(&found)) return std::move(*error);
  CommandLine line;
  // Set before the options are read, because TakeOptions uses the kind to decide which options are
  // allowed and which help to show.
  line.kind = std::get<Found>(found).kind;

  Args positional;
  auto options = TakeOptions(std::get<Found>(found).rest, &line, &positional);
  if (auto* help = std::get_if<HelpRequest>(&options)) return std::move(*help);
  if (auto* error = std::get_if<UsageError>(&options)) return std::move(*error);

  size_t next = 0;
  std::string message;
  // Read, sync and check take nothing before their files: next stays 0 and every positional
  // argument becomes an operand.
  if (line.kind == CommandKind::kWrite) {
    message = TakeAssignments(positional, &next, &line);
  } else if (line.kind == CommandKind::kRemove) {
    message = TakeNames(positional, &next, &line);
  }
  if (!message.empty()) return UsageError{message};
  line.operands.assign(positional.begin() + static_cast<long>(next), positional.end());
  if (std::string whole = CheckWhole(line); !whole.empty()) return UsageError{whole};
  return line;
}

}  // namespace concord::tool
