// SPDX-License-Identifier: MIT
// A keyword tree as a list of paths, each the levels of one applied keyword
// from the root ("Places", "France", "Paris"), and the ways the forms spell
// a path: levels joined by "|" (lr:hierarchicalSubject) or by "/"
// (digiKam:TagsList, MicrosoftPhoto:LastKeywordXMP), which cannot hold a
// level that holds their separator, and the notation concord itself shows
// and takes, levels joined by "|" with a "|" or "\" inside a level written
// "\|" or "\\", which holds any level.
#ifndef CONCORD_HOST_KEYWORD_TREE_H_
#define CONCORD_HOST_KEYWORD_TREE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace concord::store {

// The levels of one path from the root, UTF-8; never empty, nor is a level.
using KeywordPath = std::vector<std::string>;

// The levels of a form's item (every "|" or "/" separates two levels), or
// nullopt with *why set when a level is empty ("A||B", "|A", "A|"): such an
// item is no path, and nobody can tell which path it was meant to be.
std::optional<KeywordPath> SplitLevels(std::string_view text, char separator, std::string* why);
// The levels joined by separator, as a form spells the path; a level that
// holds the separator makes it ambiguous (see HoldsSeparator).
std::string JoinLevels(const KeywordPath& path, char separator);
// Whether a level of the path holds the separator: the path cannot be
// spelled in a form that puts it between levels.
bool HoldsSeparator(const KeywordPath& path, char separator);
// Whether both lists are spelled alike with the separator between levels,
// in any order: "Music|AC/DC" and "Music|AC|DC" are, with "/".
bool SpelledAlike(const std::vector<KeywordPath>& a, const std::vector<KeywordPath>& b,
                  char separator);

// concord's notation: "Places|France|Paris", "Music|AC/DC", "a\|b" for a
// level "a|b". A backslash before any other character is itself.
std::string FormatPath(const KeywordPath& path);
// The notation back to levels, blanks (spaces and tabs) around each level
// dropped; nullopt with *why set for an empty level.
std::optional<KeywordPath> ParsePath(std::string_view text, std::string* why);
// The exact levels of a text FormatPath made (nothing dropped).
KeywordPath PathOfText(std::string_view formatted);

// The paths without repeats, in the order of their first appearance.
std::vector<KeywordPath> WithoutRepeats(const std::vector<KeywordPath>& paths);
// Whether both lists hold the same paths, in any order and however often.
bool SamePaths(const std::vector<KeywordPath>& a, const std::vector<KeywordPath>& b);
// The last level of each path, without repeats, in order.
std::vector<std::string> Leaves(const std::vector<KeywordPath>& paths);
// Every level but the last of each path, without repeats, in order.
std::vector<std::string> Ancestors(const std::vector<KeywordPath>& paths);
// Whether path starts with prefix (or is it).
bool IsWithin(const KeywordPath& path, const KeywordPath& prefix);

// The four XMP forms of a tree (their shapes: xmp_keyword_forms.h).
enum class KeywordForm { kLightroom, kMwg, kDigiKam, kMicrosoft };

// The four in the order a disagreement is settled by: the first that holds
// a tree is trusted. lr:hierarchicalSubject comes first: every program that
// edits keyword trees writes it, so it is the one least often left behind
// by the last edit; mwg-kw:Keywords comes last, as the one fewest editors
// keep up to date.
std::span<const KeywordForm> KeywordFormsByTrust();

// "lr:hierarchicalSubject", "mwg-kw:Keywords", "digiKam:TagsList",
// "MicrosoftPhoto:LastKeywordXMP".
const char* KeywordFormName(KeywordForm form);
// The separator the form puts between levels; 0 for mwg-kw, which has
// none (its levels are nodes).
char KeywordFormSeparator(KeywordForm form);
// Whether every tree is written to the form, or only to a file that holds
// it already.
bool AlwaysWritten(KeywordForm form);

// One form as the file holds it.
struct KeywordFormRead {
  KeywordForm form = KeywordForm::kLightroom;
  bool present = false;             // the file holds the property
  std::vector<KeywordPath> paths;   // without repeats, in the form's order
  std::vector<std::string> faults;  // sentences, each naming the form
};

}  // namespace concord::store

#endif  // CONCORD_HOST_KEYWORD_TREE_H_
