// SPDX-License-Identifier: MIT
#include "host/tool/option_table.h"

#include <array>

namespace concord::tool {
namespace {

// Holds the tool's commands, its options and the wording of its help as constant data, and finds
// the row for a name or a command kind. A command word goes through FindCommand to its kind, and
// CommandRowOf turns the kind back into the row with its help paragraphs; an option goes through
// FindOption straight to its row. The paragraph arrays come first because the command rows refer
// to them. The spans, pointers and references handed out point into these arrays, so a caller owns
// nothing and may keep them for the whole run. An unknown name gives an empty result, and
// reporting it is left to the caller.
constexpr CommandSet kRead = Bit(CommandKind::kRead);
// These sets are joined with | in the option rows: kRead | kCheck on --json offers it to those two
// commands. Sync has no constant here because no option row names it alone; it comes in through
// the wider sets.
constexpr CommandSet kWrite = Bit(CommandKind::kWrite);
// The set for the remove command, not for the option --remove. That option's row has
// OptionId::kRemove as its id and kWrite as its set, since taking one item from a list is a kind
// of write.
constexpr CommandSet kRemove = Bit(CommandKind::kRemove);
constexpr CommandSet kCheck = Bit(CommandKind::kCheck);

// Each array element is one paragraph, built from adjacent literals that the language joins
// without adding anything. A piece therefore needs its own blank at the end, and a comma lost
// between paragraphs merges them without an error. The word "fourteen" is typed by hand here and
// again in kReadText, so a new property means changing both; HierarchicalKeywords and Regions are
// named beside that number.
constexpr const char* kIntro[] = {
    "concord keeps the Exif, IPTC-IIM and XMP metadata of a photo library in step (JPEG, TIFF, "
    "DNG, PNG and WebP files written in place; camera raw and HEIF files, which are never "
    "written, through their XMP sidecars), following the Metadata Working Group's guidelines for "
    "fourteen properties, and keeps the IPTC digest that tells a later reader whether IPTC was "
    "changed behind the other forms' back. It keeps a keyword tree (HierarchicalKeywords) and "
    "the named regions of a photo (Regions) in step across the XMP forms the programs that edit "
    "them write, too.",
    "A file is saved only when everything asked for it succeeded and something other than the "
    "modification date would change; otherwise it is left exactly as it was. Values are checked "
    "before any file is touched.",
};

// The backslashes are escaped once for C++ and must survive as the user is to read them: the
// source for the escaped bar prints as \| and the one for the backslash as \\. So a level a|b is
// announced as a\|b, which keeps it apart from two levels a and b. The "|" form belongs to the
// plain text; with --json the levels are separate array items and need no such mark.
constexpr const char* kReadText[] = {
    "Prints the properties of each file as the policy reconciles them: each of the fourteen is "
    "read through the chosen form's path (XMP by default) and the policy picks the form to "
    "trust. A property the chosen form does not hold is read through XMP. Orientation and "
    "LocationCreated are read from Exif directly. When no form holds a copyright, the first "
    "image directory's (IFD0), where cameras write it, is shown.",
    "HierarchicalKeywords is read from the first of lr:hierarchicalSubject, digiKam:TagsList, "
    "MicrosoftPhoto:LastKeywordXMP and mwg-kw:Keywords that holds a tree (lr first: every program "
    "that edits trees writes it, so it is the one least often left behind by the last edit), "
    "each path with \"|\" between its levels (a \"|\" or \"\\\" inside a level shown as "
    "\"\\|\" or \"\\\\\"); --json gives each path as an array of levels. Regions is read from "
    "mwg-rs:Regions, or MP:RegionInfo when mwg-rs holds no rectangle, each region as "
    "NAME@X,Y,W,H,TYPE: the top-left corner and the size as fractions of the image as shown, "
    "the orientation tag applied (the forms keep the image as stored); --json gives objects with "
    "Name, Type, X, Y, W, H.",
};

constexpr const char* kWriteText[] = {
    "Writes each value through the policy (the chosen form first, then the others it allows), "
    "brings the forms into step, stamps ModifyDate, refreshes the IPTC digest and saves. If "
    "another program changed the IPTC data since the digest was made, every property is first "
    "brought into step from the form the policy trusts, so that edit is kept. A file that "
    "already holds every value is left alone and reported unchanged.",
    "Lists (Creator, Keywords, HierarchicalKeywords, Regions) take repeated NAME=VALUE arguments, "
    "or --add/--remove of one item at a time; a Creator or Keywords item cannot contain \";\", "
    "which the text forms put between items. Dates take "
    "ISO 8601 (2010-01-31T10:15:30.250+02:00, with or without the zone, the fraction or the "
    "\"T\"), Exif's and ExifTool's 2010:01:31 10:15:30[.250][+02:00], a date alone "
    "(2010-01-31, 20100131) or an IPTC time alone (101530+0100, which changes the time), with "
    "a zone from -12:00 to +14:00; each form gets the clock and the zone given, and a date "
    "without a zone keeps its clock without one. Rating takes -1 (rejected) or 0 "
    "to 5, Orientation 1 to 8, LocationCreated \"LATITUDE, LONGITUDE[, ALTITUDE]\" in degrees "
    "and metres. Blanks around a value are dropped. An explicit ModifyDate is kept instead of the "
    "current time.",
    "HierarchicalKeywords takes paths with \"|\" between levels (Places|France|Paris, blanks "
    "around a level dropped), repeated or with --add and --remove; a level cannot be empty nor "
    "hold \"|\", and each must be fit for a keyword (no \";\", at most 64 bytes). The tree goes to "
    "lr:hierarchicalSubject and mwg-kw:Keywords, and to digiKam:TagsList and "
    "MicrosoftPhoto:LastKeywordXMP where the file has them (those put \"/\" between levels, so a "
    "path whose level holds \"/\" is refused for such a file, which is left as it is); each "
    "path's leaf joins Keywords (with --with-ancestors its ancestors too), and a leaf that no "
    "path ends in any more leaves it. --remove takes one path, and with --with-subtree the paths "
    "below it. A keyword no path ends in stays.",
    "Regions takes NAME@X,Y,W,H[,TYPE]: the top-left corner and the size as fractions (0 to 1) of "
    "the image as shown, whatever its orientation, and Face (the default), Pet, Focus or "
    "BarCode; an area outside the image or a size that is not positive is refused. They go to "
    "mwg-rs:Regions (centre and size of the stored image, with the image's size as "
    "AppliedToDimensions), and the faces to MP:RegionInfo where the file has it; a face's name "
    "joins Iptc4xmpExt:PersonInImage. --remove Regions=NAME removes the regions of that name, "
    "--rename Regions=OLD=NEW renames them. A file whose tree or regions hold what is no path or "
    "no region (check lists it) refuses a change of them, and is left as it is.",
    "An argument NAME=VALUE whose NAME is a plain word is an assignment, and must name a "
    "property; the assignments come before the files. Name a file that looks like one as "
    "./NAME=VALUE.",
};

// The quoted "nothing to remove" is the very text UnchangedWords returns for this command, so the
// two should change together. Property names and files share one argument list, which is why the
// text asks for ./NAME: a bare word such as photo would count as a property name, while ./photo is
// no plain word and starts the files.
constexpr const char* kRemoveText[] = {
    "Removes each named property from every form that holds it, brings the forms into step, "
    "refreshes the IPTC digest and saves. A file that holds none of them is left alone (\"nothing "
    "to remove\"). Leading arguments that are plain words are property names; the rest are "
    "files. Name a file without a dot in its name as ./NAME. Removing HierarchicalKeywords takes "
    "its leaves out of Keywords; removing Regions takes the faces' names out of "
    "Iptc4xmpExt:PersonInImage.",
};

// Mode 0 differs from mode 1 in its result, not only in the digest: the IPTC block goes as well,
// and the summary line of a changed file then says "IPTC and its digest removed". DoneWord and
// UnchangedWords have no case for sync; it takes their default branch.
constexpr const char* kSyncText[] = {
    "Brings every property into step across Exif, IPTC and XMP from the form the policy trusts, "
    "fills in a missing creation date, stamps ModifyDate and then, in mode 1 (default), "
    "refreshes the IPTC digest, or in mode 0 removes the IPTC block and its digest. A file whose "
    "forms already agree, with a matching digest, is left alone and reported unchanged.",
    "The keyword tree is written from the form read trusts to lr:hierarchicalSubject and "
    "mwg-kw:Keywords and to the other tree forms the file has, its leaves added to Keywords (and "
    "to Exif XPKeywords where the file has it); the "
    "regions from mwg-rs:Regions (or MP:RegionInfo) to both, the faces' names added to "
    "Iptc4xmpExt:PersonInImage. A tree or regions a program wrote wrongly are left as they are.",
};

// Agreement is looser than equality, and these paragraphs tell the user where. An Exif time of
// 10:00 without an offset tag counts as UTC and so agrees with 12:00+02:00 of the same day.
// Rectangle values of 0.25 and 0.25004 agree, being 0.00004 apart, while 0.25 and 0.2502 do not.
// The closing paragraph lists what is reported although no change will mend it, so a file may go
// on showing such a line after a sync.
constexpr const char* kCheckText[] = {
    "Reads every property from Exif, IPTC and XMP separately and prints one line per problem: a "
    "property whose forms disagree (with each form's value) and an IPTC digest that differs from "
    "the IPTC data (another program changed IPTC). A file without problems gets one line saying "
    "so. Exits 1 when anything disagrees.",
    "A form the file has that lacks a value another form holds disagrees too (shown as "
    "\"(none)\"), and so does a copyright of the first image directory (IFD0) that differs; "
    "sync, or a write after another program changed IPTC, fills and mends them.",
    "Dates agree when they name the same instant (an Exif date at its offset tag, without one "
    "as UTC, as a date without a zone in any form); an IPTC text agrees when it is the other "
    "forms' text cut at the IPTC length limit; IPTC keeps every item of a list, one dataset "
    "each.",
    "The keyword tree's forms agree when they hold the same paths (a form that puts \"/\" "
    "between levels as it spells them) and Keywords, and XPKeywords where the file has it, holds "
    "every leaf; its lr and mwg-kw forms "
    "are missing where the file has another. The regions' forms agree when MP holds mwg-rs's "
    "faces, each rectangle the same to 0.00005, and Iptc4xmpExt:PersonInImage every face's "
    "name. check also reports a form that holds what is no path or no region (an empty level, "
    "an area outside the image, regions drawn on an image of another shape), which no change "
    "touches, a keyword that is the leaf of several paths, which a reader of the flat "
    "keywords alone cannot tell apart, and an XPKeywords that is no UCS-2 text, which is left "
    "as it is.",
};

// The order of the rows is part of the contract: CommandRowOf uses the kind's number as the index,
// so sync, the fourth row, needs CommandKind::kSync to be 3. The size is written out too. A row
// beyond it does not compile, but a size larger than the rows given leaves an empty row at the end
// that FindCommand would still compare with.
constexpr std::array<CommandRow, 5> kCommands = {{
    {CommandKind::kRead, "read", "FILE|DIR...", "print the reconciled properties of each file",
     kReadText},
    {CommandKind::kWrite, "write",
     "NAME=VALUE... [--add NAME=ITEM] [--remove NAME=ITEM] [--rename Regions=OLD=NEW] "
     "FILE|DIR...",
     "set properties in every form, bring the forms into step and save", kWriteText},
    {CommandKind::kRemove, "remove", "NAME... FILE|DIR...",
     "remove properties from every form and save", kRemoveText},
    {CommandKind::kSync, "sync", "FILE|DIR...",
     "bring every property into step, refresh the IPTC digest and save", kSyncText},
    {CommandKind::kCheck, "check", "FILE|DIR...",
     "report where the forms disagree and the state of the IPTC digest", kCheckText},
}};

// The columns are the id, the long name, the short name, exiftool's name, the placeholder for the
// value, the words for that value, the commands that take the option, and the help. A null
// placeholder marks a plain switch. The words column holds a closed set parted by blanks ("auto
// always never") or a word such as FILE; it may be null for an option that does take a value, as
// with --jobs. Row order is free, unlike in kCommands, but a name must not appear twice, because
// the first match wins. A new row needs the size raised from 24.
constexpr std::array<OptionRow, 24> kOptions = {{
    {OptionId::kFilesFrom, "--files-from", "-@", nullptr, "LIST", "FILE", kAllCommands,
     "read more FILE|DIR operands from the file LIST, one path per line (\"-\": standard input); "
     "blank lines and lines starting with # are passed over, and a line with a NUL byte is "
     "refused before any file is touched"},
    {OptionId::kExt, "--ext", nullptr, "-ext", "EXT", "EXT", kAllCommands,
     "walk only files with this extension (any case; repeatable); files named on the command "
     "line are tried whatever their extension (exiftool's --ext, which leaves such files out, "
     "is not concord's)"},
    {OptionId::kRecurse, "--recurse", "-r", nullptr, nullptr, nullptr, kAllCommands,
     "walk the subdirectories of a directory too, as exiftool -r does: the default, and what "
     "undoes an earlier --no-recurse"},
    {OptionId::kNoRecurse, "--no-recurse", nullptr, nullptr, nullptr, nullptr, kAllCommands,
     "take only the files directly inside a directory, not those of its subdirectories"},
    {OptionId::kFollowLinks, "--follow-links", "-L", nullptr, nullptr, nullptr, kAllCommands,
     "follow the symbolic links a walk meets wherever they lead, to files and directories; "
     "without it a link to a directory is not followed, nor one to a file outside the "
     "directories named (a link named on the command line is always followed); no file or "
     "directory is visited twice"},
    {OptionId::kJobs, "--jobs", nullptr, nullptr, "N", nullptr, kAllCommands,
     "process N files at a time (default 1)"},
    {OptionId::kQuiet, "--quiet", "-q", nullptr, nullptr, nullptr, kAllCommands,
     "print only errors and the problems and values asked for: no line for a file that was "
     "fine, no summary"},
    {OptionId::kVerbose, "--verbose", "-v", nullptr, nullptr, nullptr, kAllCommands,
     "tell on standard error which form each value was read from and why, the IPTC digest "
     "state, what was written where, and the result code of every failure"},
    {OptionId::kJson, "--json", "-j", nullptr, nullptr, nullptr, kRead | kCheck,
     "print a JSON array of objects with \"SourceFile\", as exiftool -j does"},
    {OptionId::kForm, "--form", nullptr, nullptr, "F", "xmp exif iptc", kRead | kWrite | kRemove,
     "go through the xmp (default), exif or iptc path of each property"},
    {OptionId::kMode, "--mode", nullptr, nullptr, "0|1", "0 1", kChangingCommands,
     "1 (default): keep IPTC and refresh its digest; 0: remove the IPTC block and its digest"},
    {OptionId::kAdd, "--add", nullptr, nullptr, "NAME=ITEM", nullptr, kWrite,
     "add one item to a list (Creator, Keywords, HierarchicalKeywords, Regions) unless it is "
     "there"},
    {OptionId::kRemove, "--remove", nullptr, nullptr, "NAME=ITEM", nullptr, kWrite,
     "remove one item from a list: a path of HierarchicalKeywords (its leaf leaves Keywords "
     "when no other path ends in it), every region of Regions with the name given"},
    {OptionId::kRename, "--rename", nullptr, nullptr, "Regions=OLD=NEW", nullptr, kWrite,
     "give the regions named OLD the name NEW (and the people shown with them)"},
    {OptionId::kWithAncestors, "--with-ancestors", nullptr, nullptr, nullptr, nullptr, kWrite,
     "with HierarchicalKeywords: put each path's ancestors into Keywords beside its leaf, and "
     "take them out with it"},
    {OptionId::kWithSubtree, "--with-subtree", nullptr, nullptr, nullptr, nullptr, kWrite,
     "with --remove HierarchicalKeywords=PATH: remove the paths below PATH too (without it only "
     "PATH itself goes, and the paths below stay)"},
    {OptionId::kDryRun, "--dry-run", nullptr, nullptr, nullptr, nullptr, kChangingCommands,
     "print what would change, property by property with the old and new value of each form, "
     "and save nothing"},
    {OptionId::kOutput, "--output", "-o", nullptr, "OUT", "FILE", kChangingCommands,
     "write the result to the new file OUT and leave the original untouched; OUT is a directory "
     "(made when missing) when several files are given, when it is one already or when it ends "
     "with \"/\", and a file found in a directory given keeps its place below it; an existing "
     "file is never overwritten"},
    {OptionId::kBackup, "--backup", nullptr, nullptr, nullptr, nullptr, kChangingCommands,
     "before saving FILE, keep a copy of it as FILE_original (an existing FILE_original is kept "
     "as it is)"},
    {OptionId::kOverwriteOriginal, "-overwrite_original", nullptr, "-overwrite_original_in_place",
     nullptr, nullptr, kChangingCommands,
     "exiftool's way of asking for what concord does anyway without --backup: no "
     "FILE_original is left behind, and a file is only ever replaced by its complete new "
     "content"},
    {OptionId::kPreserveMtime, "--preserve-mtime", "-P", nullptr, nullptr, nullptr,
     kChangingCommands, "keep the file's modification time"},
    {OptionId::kSidecar, "--sidecar", nullptr, nullptr, "auto|always|never", "auto always never",
     kAllCommands,
     "auto (default): camera raw and HEIF files are never written, their changes go to an XMP "
     "sidecar; always: every file is left as it is and its changes go to a sidecar; never: "
     "refuse the files that would need one"},
    {OptionId::kSidecarName, "--sidecar-name", nullptr, nullptr, "name|ext", "name ext",
     kChangingCommands,
     "the name of a new sidecar: name (default) IMG_1.xmp, ext IMG_1.CR3.xmp; an existing sidecar "
     "is found under either"},
    {OptionId::kHelp, "--help", "-h", nullptr, nullptr, nullptr, kAllCommands, "show this text"},
}};

}  // namespace

// The span takes its length from the array, so a loop over it follows a new row by itself.
std::span<const CommandRow> CommandRows() { return kCommands; }
std::span<const OptionRow> OptionRows() { return kOptions; }

// A direct index with no search and no range check: kind must be one of the five enumerators, with
// values 0 to 4. A new kind needs its row at the matching place before it is passed here.
const CommandRow& CommandRowOf(CommandKind kind) { return kCommands[static_cast<size_t>(kind)]; }

// Matches the whole word and its case: "sync" passes three rows and matches the fourth, while
// "Sync", "syn" and an empty name give nullopt. The kind comes back by value and can be given to
// CommandRowOf.
std::optional<CommandKind> FindCommand(std::string_view name) {
  for (const CommandRow& row : kCommands) {
    if (name == row.name) return row.kind;
  }
  return std::nullopt;
}

// Takes the option's name alone, dashes included. A joined form such as --form=xmp matches no row,
// so a value has to be cut off beforehand. Upper and lower case differ: -P is --preserve-mtime,
// and -p is nothing.
const OptionRow* FindOption(std::string_view name) {
  // The row is bound by reference because its address is returned; with a copy the pointer would
  // dangle once the loop moved on.
  for (const OptionRow& row : kOptions) {
    // The long name is compared without a null test, so every row must have one, even where it has
    // a single dash like -overwrite_original. The other two names may be null, and a string_view
    // must not be built from a null pointer, so each test has to stand before its comparison.
    if (name == row.long_name || (row.short_name != nullptr && name == row.short_name) ||
        (row.exiftool_name != nullptr && name == row.exiftool_name)) {
      return &row;
    }
  }
  // Null means no such option under any of the three names. Whether a found option suits the
  // command is not decided here; the row's command set tells that.
  return nullptr;
}

// Returned as a span, so paragraphs can be added to kIntro without a count to change.
std::span<const char* const> IntroParagraphs() { return kIntro; }

// The remark on check repeats the last sentence of the first paragraph of kCheckText, and both
// must say the same.
const char* ExitStatusText() {
  return "0 success; 1 when any file failed or a directory could not be read (check: also when "
         "forms disagree); 2 for a usage error or a refused value, before any file was touched.";
}

}  // namespace concord::tool
