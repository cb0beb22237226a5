// SPDX-License-Identifier: MIT
#include "host/tool/help_text.h"

#include "host/tool/file_formats.h"
#include "host/tool/property_table.h"

namespace concord::tool {
namespace {

// Lays out the command-line help as plain strings. Wrap is the base: it breaks text into lines,
// Entry sets the result beside a name, and Paragraphs stacks several. GeneralHelp, CommandHelp and
// PropertiesHelp walk the table rows and join such blocks into one screen. Blocks end in a
// newline, so a screen adds one more wherever it wants a blank line. Nothing is printed here, and
// no state is kept between calls.
constexpr size_t kWidth = 79;
// A synopsis of up to 23 characters shares its line with the help text (2 + 23 + 1 = 26), which
// has the 53 columns left of kWidth.
constexpr size_t kOptionColumn = 26;

// "  name" padded to the column, then the text wrapped beside it; a name
// too wide for the column gets the text on the lines below.
std::string Entry(const std::string& name, std::string_view text, size_t column) {
  const std::string indent(column, ' ');
  // The first line carries the indent too; it is cut off below when the name takes its place.
  std::string wrapped = Wrap(text, kWidth, indent);
  std::string head = "  " + name;
  // The 1 keeps a blank between name and text: at column 10 a name of 7 characters still fits (2 +
  // 7 + 1), and one of 8 gets its own line.
  if (head.size() + 1 > column) return head + "\n" + wrapped;
  head.resize(column, ' ');
  // text must hold a word here: for blank text Wrap gives an empty string, and substr with a start
  // past its end throws.
  return head + wrapped.substr(column);
}

// Wrapped paragraphs with a blank line between two.
std::string Paragraphs(std::span<const char* const> paragraphs) {
  std::string out;
  for (const char* paragraph : paragraphs) {
    if (!out.empty()) out += "\n";
    out += Wrap(paragraph, kWidth, "");
  }
  return out;
}

std::string PropertyLines() {
  std::string out;
  for (const Property& property : Properties()) {
    std::string name = property.name;
    if (property.alias != nullptr) name += " (or " + std::string(property.alias) + ")";
    // The alias counts towards the column: name and alias together may take 33 characters before
    // the summary moves below.
    out += Entry(name, property.summary, 36);
  }
  return out;
}

}  // namespace

// Only blanks separate words, and a run of them counts as one; a newline in text would be taken as
// part of a word. width is counted in bytes and includes the indent. Blank text gives an empty
// string.
std::string Wrap(std::string_view text, size_t width, std::string_view indent) {
  std::string out;
  std::string line(indent);
  bool line_empty = true;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    // find gives npos for the last word, which min turns into the end of the text.
    const size_t end = std::min(text.find(' ', at), text.size());
    // Only trailing blanks were left.
    if (end == at) break;
    const std::string_view word = text.substr(at, end - at);
    at = end;
    // The 1 is the blank before the word. With an indent of 2, "alpha beta" stays whole at width
    // 12 (7 + 1 + 4) and is split at 11. A line holding only its indent is never flushed, so an
    // overlong word leaves no empty line before it.
    if (!line_empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.assign(indent);
      line_empty = true;
    }
    if (!line_empty) line += ' ';
    line += word;
    line_empty = false;
  }
  if (!line_empty) out += line + "\n";
  return out;
}

// The value name comes once, after the last spelling. long_name is appended untested and must not
// be null; the other names may be.
std::string OptionSynopsis(const OptionRow& option) {
  std::string out;
  if (option.short_name != nullptr) out = std::string(option.short_name) + ", ";
  out += option.long_name;
  if (option.exiftool_name != nullptr) out += std::string(", ") + option.exiftool_name;
  if (option.value_name != nullptr) out += std::string(" ") + option.value_name;
  return out;
}

std::string GeneralHelp() {
  std::string out = Paragraphs(IntroParagraphs());
  out +=
      "\n"
      "usage: concord COMMAND [OPTIONS] ARGUMENTS...\n"
      "       concord COMMAND --help\n"
      "       concord --help properties\n"
      "\n"
      "commands:\n";
  for (const CommandRow& command : CommandRows()) out += Entry(command.name, command.summary, 10);
  out += "\noptions of every command:\n";
  for (const OptionRow& option : OptionRows()) {
    // An option not open to every command is left out here and appears in the CommandHelp of those
    // that take it.
    if (option.commands == kAllCommands) {
      out += Entry(OptionSynopsis(option), option.help, kOptionColumn);
    }
  }
  out +=
      "\nproperties (ExifTool's MWG tag names, matched in any case; see concord --help "
      "properties):\n";
  out += PropertyLines();
  out += "\n" + Wrap(WalkText(), kWidth, "");
  out += "\n" + Wrap(std::string("exit status: ") + ExitStatusText(), kWidth, "");
  return out;
}

std::string CommandHelp(CommandKind kind) {
  const CommandRow& command = CommandRowOf(kind);
  std::string out = std::string("usage: concord ") + command.name + " [OPTIONS] " +
                    command.arguments + "\n\n" + Paragraphs(command.paragraphs);
  out += "\noptions:\n";
  for (const OptionRow& option : OptionRows()) {
    if (Takes(option, kind)) out += Entry(OptionSynopsis(option), option.help, kOptionColumn);
  }
  return out;
}

// Each element is one paragraph, printed in this order. Adjacent literals are joined as they
// stand, so a piece that stops inside a sentence must end in a blank or two words run together.
// Nothing ties these texts to the code that carries out the rules, so a change of behaviour needs
// its paragraph changed by hand.
std::vector<std::string> PropertyNotes() {
  return {
      "A read takes the Exif value when Exif holds the property and the file has no IPTC or its "
      "IPTC digest matches (or none is stored), else the XMP value; it takes the IPTC value when "
      "IPTC alone holds the property, or when the digest differs (another program changed IPTC) "
      "and XMP (without XMP: Exif) no longer agrees with it. A write changes the form asked "
      "for, creates the property's first form (the first of Exif, XMP and IPTC it has) and "
      "changes the others only where the file already has that form.",
      "Dates are written at the clock and in the zone they are given in, in every form: Exif "
      "with the zone in the date's offset tag, XMP and IPTC with it in their text. A date given "
      "without a zone keeps its clock everywhere, without an offset tag in Exif and without a "
      "zone in XMP (IPTC, whose time always has one, says +00:00). A read shows a date with "
      "the zone its source form gives, or without one; an Exif date without its offset tag "
      "names no zone, and is compared with the other forms as UTC. The modification date that "
      "every save stamps is the computer's clock in its standard zone, with that offset. XMP "
      "keeps DateTimeOriginal in "
      "photoshop:DateCreated and CreateDate in xmp:CreateDate, where other programs read them; "
      "XMP that an earlier concord wrote (DateTimeOriginal in photoshop:CreateDate, CreateDate "
      "in photoshop:DateCreated) is read there, and the next write or sync moves it to those "
      "names.",
      "Where concord differs from other MWG readers such as ExifTool's MWG module: the Exif "
      "copyright is the tag of the Exif sub-directory, where they use the first directory "
      "(concord shows the first directory's when no form holds one, and writes and removes it "
      "with the others when the file has it); the Exif creator list is joined by \";\" without "
      "a blank and split at \";\" alone; IPTC holds only the first creator and keyword; an "
      "Exif date without its offset tag counts as UTC when the forms are compared, where they "
      "take it for a local clock of unknown zone; LocationCreated is the GPS "
      "position, not the XMP location structure.",
      "IPTC texts are cut at the dataset's length limit: 32 bytes for the creator, city, state "
      "and sublocation, 64 for a keyword and the country, 128 for the copyright, 2000 for the "
      "description.",
      "HierarchicalKeywords: when the tree forms disagree, the first of lr:hierarchicalSubject, "
      "digiKam:TagsList, MicrosoftPhoto:LastKeywordXMP and mwg-kw:Keywords that holds a tree is "
      "trusted (lr first, as every program that edits trees writes it; mwg-kw last, as the one "
      "fewest editors keep up to date). A level holding \"|\" is refused, as "
      "lr:hierarchicalSubject "
      "would split it; one holding \"/\" is refused for a file with digiKam:TagsList or "
      "MicrosoftPhoto:LastKeywordXMP, which would (unless that form spells the tree so already). "
      "Each path's leaf is among the Keywords; a keyword no path ends in stays, and one that "
      "ends several paths is reported by check. mwg-kw:Keywords says Applied on every node.",
      "Regions: mwg-rs:Regions keeps the centre of each rectangle and MP:RegionInfo its top-left "
      "corner, both as fractions of the image as stored; concord converts between them, shows "
      "and takes the top-left corner of the image as shown (the orientation tag applied), "
      "scales an area given in pixels by the AppliedToDimensions it was drawn on, and writes "
      "AppliedToDimensions as the image's stored size. A region that is no rectangle (a focus "
      "point, a circle, a person named without an area) is kept as it is and not shown. MP "
      "holds people only: the faces. Regions drawn on an image of another shape, an area "
      "outside the image or a number that is none are reported and left as they are.",
  };
}

std::string PropertiesHelp() {
  std::string out =
      "The properties and where each form keeps them (the fourteen of the Metadata Working "
      "Group's guidelines, then the keyword tree and the regions, which live in XMP alone):\n\n";
  for (const Property& property : Properties()) {
    std::string name = property.name;
    if (property.alias != nullptr) name += " (or " + std::string(property.alias) + ")";
    out += name + ": " + property.summary + "\n";
    // All three rows are printed for every property, so a form that does not keep it still needs
    // some text in its item, or Entry would throw.
    out += Entry("Exif", property.exif_item, 10);
    out += Entry("IPTC", property.iptc_item, 10);
    out += Entry("XMP", property.xmp_item, 10);
  }
  for (const std::string& note : PropertyNotes()) out += "\n" + Wrap(note, kWidth, "");
  return out;
}

}  // namespace concord::tool
