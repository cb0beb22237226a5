// SPDX-License-Identifier: MIT
#include "host/store/keyword_tree.h"

#include <algorithm>
#include <array>
#include <set>

namespace concord::store {
namespace {

// Turns keyword paths into text and back, and compares and reduces lists of paths. SplitLevels and
// JoinLevels use a bare separator, while FormatPath escapes and both ParsePath and PathOfText undo
// the escapes. ParsePath trims levels and refuses empty ones; PathOfText does neither. The
// functions that drop repeats share AddOnce, which keeps the order of first appearance.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  // For a text of blanks only, first has reached the end, so the second loop stops at once and the
  // result is empty, which ParsePath refuses.
  size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string EmptyLevel(std::string_view text) {
  return "\"" + std::string(text) + "\" has an empty level";
}

template <typename Item>
void AddOnce(std::vector<Item>* items, std::set<Item>* seen, const Item& item) {
  if (seen->insert(item).second) items->push_back(item);
}

constexpr std::array<KeywordForm, 4> kByTrust = {KeywordForm::kLightroom, KeywordForm::kDigiKam,
                                                 KeywordForm::kMicrosoft, KeywordForm::kMwg};

}  // namespace

std::optional<KeywordPath> SplitLevels(std::string_view text, char separator, std::string* why) {
  KeywordPath path;
  size_t start = 0;
  for (;;) {
    // After the last separator find gives npos, which min turns into the end of the text. In
    // "A||B" the second round has start 2 and end 2, an empty level; "A|" ends the same way, and
    // so does an empty text, with 0 and 0.
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end == start) {
      *why = EmptyLevel(text);
      return std::nullopt;
    }
    path.emplace_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
  }
  return path;
}

std::string JoinLevels(const KeywordPath& path, char separator) {
  std::string text;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i != 0) text += separator;
    text += path[i];
  }
  return text;
}

bool HoldsSeparator(const KeywordPath& path, char separator) {
  return std::any_of(path.begin(), path.end(), [separator](const std::string& level) {
    return level.find(separator) != std::string::npos;
  });
}

bool SpelledAlike(const std::vector<KeywordPath>& a, const std::vector<KeywordPath>& b,
                  char separator) {
  // Sets make the comparison blind to order and to how often a spelling occurs.
  std::set<std::string> sa, sb;
  for (const KeywordPath& path : a) sa.insert(JoinLevels(path, separator));
  for (const KeywordPath& path : b) sb.insert(JoinLevels(path, separator));
  return sa == sb;
}

std::string FormatPath(const KeywordPath& path) {
  std::string text;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i != 0) text += '|';
    for (const char c : path[i]) {
      // The backslash must be escaped too: levels "a\" and "b" become "a\\|b", where a bare "a\|b"
      // would read back as the single level "a|b".
      if (c == '|' || c == '\\') text += '\\';
      text += c;
    }
  }
  return text;
}

std::optional<KeywordPath> ParsePath(std::string_view text, std::string* why) {
  KeywordPath path;
  std::string level;
  auto finish = [&]() {
    std::string trimmed = Trimmed(level);
    if (trimmed.empty()) return false;
    path.push_back(std::move(trimmed));
    level.clear();
    return true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escaped character joins the level without ending it, so "a\|b|c" gives "a|b" and "c". The
    // bounds check leaves a backslash at the very end as itself.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '|' || text[i + 1] == '\\')) {
      level += text[++i];
    } else if (c == '|') {
      if (!finish()) {
        *why = EmptyLevel(text);
        return std::nullopt;
      }
    } else {
      level += c;
    }
  }
  // No bar follows the last level, so it is finished here; this also catches an empty text and a
  // trailing bar.
  if (!finish()) {
    *why = EmptyLevel(text);
    return std::nullopt;
  }
  return path;
}

KeywordPath PathOfText(std::string_view formatted) {
  // Starting with one empty level keeps back() valid from the first character on; an empty text
  // therefore gives one empty level, not an empty path.
  KeywordPath path(1);
  for (size_t i = 0; i < formatted.size(); ++i) {
    const char c = formatted[i];
    if (c == '\\' && i + 1 < formatted.size() &&
        (formatted[i + 1] == '|' || formatted[i + 1] == '\\')) {
      path.back() += formatted[++i];
    } else if (c == '|') {
      path.emplace_back();
    } else {
      path.back() += c;
    }
  }
  return path;
}

std::vector<KeywordPath> WithoutRepeats(const std::vector<KeywordPath>& paths) {
  std::vector<KeywordPath> out;
  std::set<KeywordPath> seen;
  for (const KeywordPath& path : paths) AddOnce(&out, &seen, path);
  return out;
}

bool SamePaths(const std::vector<KeywordPath>& a, const std::vector<KeywordPath>& b) {
  return std::set<KeywordPath>(a.begin(), a.end()) == std::set<KeywordPath>(b.begin(), b.end());
}

std::vector<std::string> Leaves(const std::vector<KeywordPath>& paths) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const KeywordPath& path : paths) {
    // back() on an empty path would be undefined, so such a path adds nothing.
    if (!path.empty()) AddOnce(&out, &seen, path.back());
  }
  return out;
}

std::vector<std::string> Ancestors(const std::vector<KeywordPath>& paths) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const KeywordPath& path : paths) {
    // Written as i + 1 because size() - 1 would wrap around for an empty path.
    for (size_t i = 0; i + 1 < path.size(); ++i) AddOnce(&out, &seen, path[i]);
  }
  return out;
}

bool IsWithin(const KeywordPath& path, const KeywordPath& prefix) {
  // The size test must come first, since std::equal reads as many levels of path as prefix has.
  // Whole levels are compared, so "Places|Fr" is no prefix of "Places|France"; an empty prefix
  // matches every path.
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::span<const KeywordForm> KeywordFormsByTrust() { return kByTrust; }

const char* KeywordFormName(KeywordForm form) {
  switch (form) {
    case KeywordForm::kLightroom:
      return "lr:hierarchicalSubject";
    case KeywordForm::kMwg:
      return "mwg-kw:Keywords";
    case KeywordForm::kDigiKam:
      return "digiKam:TagsList";
    case KeywordForm::kMicrosoft:
      return "MicrosoftPhoto:LastKeywordXMP";
  }
  return "?";
}

char KeywordFormSeparator(KeywordForm form) {
  switch (form) {
    case KeywordForm::kLightroom:
      return '|';
    case KeywordForm::kDigiKam:
    case KeywordForm::kMicrosoft:
      return '/';
    case KeywordForm::kMwg:
      break;
  }
  return 0;
}

bool AlwaysWritten(KeywordForm form) {
  return form == KeywordForm::kLightroom || form == KeywordForm::kMwg;
}

}  // namespace concord::store
