// SPDX-License-Identifier: MIT
#include "host/tool/keyword_tree_io.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/store/keyword_tree.h"
#include "host/tool/json_writer.h"
#include "host/tool/messages.h"
#include "host/tool/text.h"
#include "host/tool/value_check.h"

namespace concord::tool {
namespace {

using store::KeywordForm;
using store::KeywordFormRead;
using store::KeywordPath;
using Paths = std::vector<KeywordPath>;

constexpr const char* kName = "HierarchicalKeywords";

Form FormOf(KeywordForm form) {
  switch (form) {
    case KeywordForm::kLightroom:
      return Form::kLrHierarchy;
    case KeywordForm::kMwg:
      return Form::kMwgKeywords;
    case KeywordForm::kDigiKam:
      return Form::kDigiKamTags;
    case KeywordForm::kMicrosoft:
      return Form::kMicrosoftTags;
  }
  return Form::kLrHierarchy;
}

bool JoinsWithSlash(Form form) {
  return form == Form::kDigiKamTags || form == Form::kMicrosoftTags;
}

// The places of the leaves: the flat keywords the policy keeps, and
// Windows' XPKeywords.
bool IsFlat(Form form) { return form == Form::kFlatKeywords || form == Form::kXpKeywords; }

std::u16string Wide(const std::string& utf8) { return FromUtf8(RepairUtf8(utf8)).value_or(u""); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

PropertyValue PathsValue(const Paths& paths) {
  PropertyValue value;
  value.present = true;
  value.is_list = true;
  for (const KeywordPath& path : paths) value.items.push_back(Wide(store::FormatPath(path)));
  return value;
}

Paths PathsOf(const PropertyValue& value) {
  Paths paths;
  if (!value.is_list) {
    if (value.present) paths.push_back(store::PathOfText(ToUtf8(value.text)));
    return paths;
  }
  for (const std::u16string& item : value.items) paths.push_back(store::PathOfText(ToUtf8(item)));
  return paths;
}

std::set<std::string> FlatItems(const PropertyValue& value) {
  std::set<std::string> items;
  if (!value.present) return items;
  if (!value.is_list) {
    items.insert(ToUtf8(value.text));
    return items;
  }
  for (const std::u16string& item : value.items) items.insert(ToUtf8(item));
  return items;
}

const KeywordFormRead* Trusted(const std::vector<KeywordFormRead>& forms) {
  for (const KeywordForm form : store::KeywordFormsByTrust()) {
    for (const KeywordFormRead& read : forms) {
      if (read.form == form && !read.paths.empty()) return &read;
    }
  }
  return nullptr;
}

std::string FirstFault(const std::vector<KeywordFormRead>& forms) {
  for (const KeywordFormRead& read : forms) {
    if (!read.faults.empty()) return read.faults.front();
  }
  return {};
}

const Property& Keywords() { return *FindProperty("Keywords"); }

// The paths a form the change writes cannot spell: a level that holds the
// separator it puts between levels would be split there.
std::string Unspellable(const std::vector<KeywordFormRead>& forms, const Paths& paths) {
  for (const KeywordFormRead& read : forms) {
    const char separator = store::KeywordFormSeparator(read.form);
    if (separator == 0 || !(store::AlwaysWritten(read.form) || read.present)) continue;
    // A form that spells the tree as well as it can already is left so.
    if (read.present && store::SpelledAlike(read.paths, paths, separator)) continue;
    for (const KeywordPath& path : paths) {
      for (const std::string& level : path) {
        if (level.find(separator) == std::string::npos) continue;
        return "the path " + Quoted(store::FormatPath(path)) + " cannot be written to " +
               store::KeywordFormName(read.form) + ", which puts \"" + separator +
               "\" between levels: its level " + Quoted(level) + " holds one";
      }
    }
  }
  return {};
}

std::vector<std::u16string> Wides(const std::vector<std::string>& items) {
  std::vector<std::u16string> out;
  for (const std::string& item : items) out.push_back(Wide(item));
  return out;
}

// The flat keywords changed through the policy, which spreads them to
// dc:subject and IPTC and keeps the IPTC digest right.
bool ChangeFlat(PolicySession& policy, store::ExivStore& store, const std::vector<std::string>& add,
                const std::vector<std::string>& remove, std::string* reason) {
  if (add.empty() && remove.empty()) return true;
  Edit edit;
  edit.property = &Keywords();
  edit.add = Wides(add);
  edit.remove = Wides(remove);
  return ApplyEdit(policy, store, edit, Form::kXmp, reason);
}

ReadResult ReadFlat(PolicySession& policy, store::ExivStore& store) {
  return ReadProperty(policy, store, Keywords(), Form::kXmp);
}

// XPKeywords changed alike, where the file has the tag: it is never made,
// and one that holds no keyword text is left as it is (check says so).
bool ChangeXp(store::ExivStore& store, const std::vector<std::string>& add,
              const std::vector<std::string>& remove, std::string* reason) {
  const store::XpKeywordsRead xp = store.GetXpKeywords();
  if (!xp.present || !xp.fault.empty()) return true;
  std::vector<std::string> next;
  for (const std::string& keyword : xp.keywords) {
    if (std::find(remove.begin(), remove.end(), keyword) == remove.end()) next.push_back(keyword);
  }
  for (const std::string& keyword : add) {
    if (std::find(next.begin(), next.end(), keyword) == next.end()) next.push_back(keyword);
  }
  const int32_t hr = store.SetXpKeywords(next);
  if (CMX_FAILED(hr)) {
    *reason = std::string("cannot keep XPKeywords in step with ") + kName + ": " +
              DescribeFailure(hr, nullptr);
    return false;
  }
  return true;
}

// The leaves' places changed together: the flat keywords, then XPKeywords.
bool ChangeLeaves(PolicySession& policy, store::ExivStore& store,
                  const std::vector<std::string>& add, const std::vector<std::string>& remove,
                  std::string* reason) {
  return ChangeFlat(policy, store, add, remove, reason) && ChangeXp(store, add, remove, reason);
}

std::string StoreRefusal(const char* what, int32_t hr) {
  return std::string("cannot ") + what + " " + kName + ": " +
         (hr == store::STORE_E_READONLY
              ? "the original holds a tree, and the original is never written (a sidecar only "
                "adds to it or overrides it)"
              : DescribeFailure(hr, FindProperty(kName), Form::kXmp));
}

std::vector<std::string> Minus(const std::vector<std::string>& items,
                               const std::set<std::string>& taken) {
  std::vector<std::string> out;
  for (const std::string& item : items) {
    if (taken.count(item) == 0) out.push_back(item);
  }
  return out;
}

std::vector<std::string> Levels(const Paths& paths, bool with_ancestors) {
  std::vector<std::string> levels = store::Leaves(paths);
  if (with_ancestors) {
    for (const std::string& ancestor : store::Ancestors(paths)) {
      if (std::find(levels.begin(), levels.end(), ancestor) == levels.end())
        levels.push_back(ancestor);
    }
  }
  return levels;
}

Paths Parsed(const std::vector<std::u16string>& texts) {
  Paths paths;
  for (const std::u16string& text : texts) {
    std::string why;
    if (std::optional<KeywordPath> path = store::ParsePath(ToUtf8(text), &why))
      paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace

PropertyValue ReadKeywordTree(store::ExivStore& store) {
  const std::vector<KeywordFormRead> forms = store.GetKeywordForms();
  const KeywordFormRead* trusted = Trusted(forms);
  if (trusted == nullptr) return PropertyValue();
  return PathsValue(trusted->paths);
}

bool SnapshotKeywordTree(PolicySession& policy, store::ExivStore& store, PropertyForms* forms,
                         std::string* why) {
  const std::vector<KeywordFormRead> reads = store.GetKeywordForms();
  // What is no keyword text is said with or without a tree: any change of
  // the tree would leave it behind.
  const store::XpKeywordsRead xp = store.GetXpKeywords();
  if (!xp.fault.empty())
    forms->problems.push_back("XPKeywords " + xp.fault + "; it is left as it is");
  bool holds_tree = false;
  for (const KeywordFormRead& read : reads) {
    if (!read.present) continue;
    forms->values.emplace_back(FormOf(read.form), PathsValue(read.paths));
    holds_tree = holds_tree || !read.paths.empty();
    for (const std::string& fault : read.faults) {
      forms->faulty = true;
      forms->problems.push_back(fault + "; the tree is left as it is");
    }
  }
  if (!holds_tree) return true;
  for (const KeywordFormRead& read : reads) {
    if (store::AlwaysWritten(read.form) && !read.present)
      forms->missing.push_back(FormOf(read.form));
  }
  const ReadResult flat = ReadFlat(policy, store);
  if (CMX_FAILED(flat.code)) {
    *why = "cannot read Keywords beside " + std::string(kName) + ": " +
           DescribeFailure(flat.code, &Keywords(), Form::kXmp);
    return false;
  }
  if (flat.value.present) {
    forms->values.emplace_back(Form::kFlatKeywords, flat.value);
  } else {
    forms->missing.push_back(Form::kFlatKeywords);
  }
  // Only a file that has the tag keeps the leaves there too; it is never
  // missing, as no file is given one.
  if (xp.present && xp.fault.empty()) {
    PropertyValue value;
    value.present = true;
    value.is_list = true;
    value.items = Wides(xp.keywords);
    forms->values.emplace_back(Form::kXpKeywords, std::move(value));
  }
  // A flat keyword that ends several paths: which one it stands for cannot
  // be told from it.
  const Paths& paths = Trusted(reads)->paths;
  const std::set<std::string> held = FlatItems(flat.value);
  std::map<std::string, std::vector<std::string>> ending;
  for (const KeywordPath& path : paths) ending[path.back()].push_back(store::FormatPath(path));
  for (const std::string& leaf : store::Leaves(paths)) {
    const std::vector<std::string>& ends = ending[leaf];
    if (ends.size() < 2 || held.count(leaf) == 0) continue;
    std::string list;
    for (const std::string& path : ends) list += (list.empty() ? "" : ", ") + path;
    forms->problems.push_back("the keyword " + Quoted(leaf) + " is the leaf of " +
                              std::to_string(ends.size()) + " paths (" + list +
                              "): a reader of the flat keywords alone cannot tell which");
  }
  return true;
}

bool KeywordTreeFormsAgree(Form a, const PropertyValue& va, Form b, const PropertyValue& vb) {
  // The flat keywords and XPKeywords each hold the leaves; what else either
  // holds is its own.
  if (IsFlat(a) && IsFlat(b)) return a != b || FlatItems(va) == FlatItems(vb);
  if (IsFlat(a) || IsFlat(b)) {
    const std::set<std::string> flat = FlatItems(IsFlat(a) ? va : vb);
    const Form tree_form = IsFlat(a) ? b : a;
    const Paths tree = PathsOf(IsFlat(a) ? vb : va);
    if (!JoinsWithSlash(tree_form)) {
      for (const std::string& leaf : store::Leaves(tree)) {
        if (flat.count(leaf) == 0) return false;
      }
      return true;
    }
    // A form that joins levels with "/" cannot say where its last level
    // begins: any of its ends after a "/" may be the leaf ("Music/AC/DC"
    // ends in "DC" or in "AC/DC").
    for (const KeywordPath& path : tree) {
      bool held = false;
      for (size_t first = 0; first < path.size() && !held; ++first)
        held =
            flat.count(store::JoinLevels(KeywordPath(path.begin() + first, path.end()), '/')) != 0;
      if (!held) return false;
    }
    return true;
  }
  const Paths pa = PathsOf(va);
  const Paths pb = PathsOf(vb);
  if (!JoinsWithSlash(a) && !JoinsWithSlash(b)) return store::SamePaths(pa, pb);
  return store::SpelledAlike(pa, pb, '/');
}

bool BringKeywordTreeIntoStep(PolicySession& policy, store::ExivStore& store, std::string* reason) {
  const std::vector<KeywordFormRead> forms = store.GetKeywordForms();
  if (!FirstFault(forms).empty()) return true;  // reported, and left as it is
  const KeywordFormRead* trusted = Trusted(forms);
  if (trusted == nullptr) return true;
  const ReadResult flat = ReadFlat(policy, store);
  if (CMX_FAILED(flat.code)) {
    *reason = "cannot read Keywords to bring " + std::string(kName) +
              " into step: " + DescribeFailure(flat.code, &Keywords(), Form::kXmp);
    return false;
  }
  const std::set<std::string> held = FlatItems(flat.value);
  Paths paths = trusted->paths;
  if (!store.WritesSidecar() && store.HasIptc() &&
      store.GetDigestState() == store::DigestState::kDiffers) {
    // Another program changed IPTC, and the keywords read are its: a leaf
    // it took out takes its path out of the tree, when one path alone ends
    // in it. A leaf several paths end in cannot say which: the tree keeps
    // them, and the leaf comes back.
    std::map<std::string, size_t> ending;
    for (const KeywordPath& path : paths) ++ending[path.back()];
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [&](const KeywordPath& path) {
                                 return held.count(path.back()) == 0 && ending[path.back()] == 1;
                               }),
                paths.end());
  }
  if (const std::string why = Unspellable(forms, paths); !why.empty()) {
    *reason = "cannot bring " + std::string(kName) + " into step: " + why;
    return false;
  }
  const int32_t hr = paths.empty() ? store.RemoveKeywordTree() : store.SetKeywordTree(paths);
  if (CMX_FAILED(hr)) {
    *reason = StoreRefusal("bring into step", hr);
    return false;
  }
  if (!ChangeFlat(policy, store, Minus(store::Leaves(paths), held), {}, reason)) return false;
  // XPKeywords gets the leaves it lacks, and loses those of paths another
  // program's edit took out of the tree.
  Paths gone;
  for (const KeywordPath& path : trusted->paths) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) gone.push_back(path);
  }
  std::set<std::string> kept;
  for (const std::string& leaf : store::Leaves(paths)) kept.insert(leaf);
  return ChangeXp(store, store::Leaves(paths), Minus(store::Leaves(gone), kept), reason);
}

bool ApplyKeywordTreeEdit(PolicySession& policy, store::ExivStore& store, const Edit& edit,
                          std::string* reason) {
  const std::vector<KeywordFormRead> forms = store.GetKeywordForms();
  if (const std::string fault = FirstFault(forms); !fault.empty()) {
    *reason = "cannot write " + std::string(kName) + ": " + fault +
              "; the tree is left as it is (check lists what is wrong)";
    return false;
  }
  const KeywordFormRead* trusted = Trusted(forms);
  const Paths current = trusted != nullptr ? trusted->paths : Paths();
  const Paths given = Parsed(edit.values.empty() ? edit.add : edit.values);
  Paths next;
  if (!edit.values.empty()) {
    next = store::WithoutRepeats(given);
  } else {
    const Paths taken = Parsed(edit.remove);
    for (const KeywordPath& path : current) {
      const bool removed = std::any_of(taken.begin(), taken.end(), [&](const KeywordPath& gone) {
        return path == gone || (edit.with_subtree && store::IsWithin(path, gone));
      });
      if (!removed) next.push_back(path);
    }
    for (const KeywordPath& path : given) {
      if (std::find(next.begin(), next.end(), path) == next.end()) next.push_back(path);
    }
  }
  if (const std::string why = Unspellable(forms, next); !why.empty()) {
    *reason = "cannot write " + std::string(kName) + ": " + why;
    return false;
  }
  const int32_t hr = next.empty() ? store.RemoveKeywordTree() : store.SetKeywordTree(next);
  if (CMX_FAILED(hr)) {
    *reason = StoreRefusal("write", hr);
    return false;
  }
  // The leaves of the paths given go to the flat keywords (with their
  // ancestors when asked); a leaf no path has any more leaves them.
  Paths removed;
  for (const KeywordPath& path : current) {
    if (std::find(next.begin(), next.end(), path) == next.end()) removed.push_back(path);
  }
  const std::vector<std::string> add = Levels(given, edit.with_ancestors);
  std::set<std::string> kept;
  for (const std::string& level : Levels(next, edit.with_ancestors)) kept.insert(level);
  for (const std::string& level : add) kept.insert(level);
  return ChangeLeaves(policy, store, add, Minus(Levels(removed, edit.with_ancestors), kept),
                      reason);
}

bool RemoveKeywordTree(PolicySession& policy, store::ExivStore& store, std::string* reason) {
  const std::vector<KeywordFormRead> forms = store.GetKeywordForms();
  if (const std::string fault = FirstFault(forms); !fault.empty()) {
    *reason = "cannot remove " + std::string(kName) + ": " + fault +
              "; the tree is left as it is (check lists what is wrong)";
    return false;
  }
  const KeywordFormRead* trusted = Trusted(forms);
  const Paths paths = trusted != nullptr ? trusted->paths : Paths();
  const int32_t hr = store.RemoveKeywordTree();
  if (CMX_FAILED(hr)) {
    *reason = StoreRefusal("remove", hr);
    return false;
  }
  return ChangeLeaves(policy, store, {}, store::Leaves(paths), reason);
}

std::string CheckKeywordPath(std::u16string* value) {
  std::string why;
  const std::optional<KeywordPath> path = store::ParsePath(ToUtf8(*value), &why);
  if (!path) {
    return std::string(kName) + ": " + why +
           "; give the levels joined by \"|\", as in Places|France|Paris";
  }
  for (const std::string& level : *path) {
    if (level.find('|') != std::string::npos) {
      return std::string(kName) + ": the level " + Quoted(level) +
             " holds \"|\", which lr:hierarchicalSubject puts between levels, so it would be "
             "split there";
    }
    // Any level may become a flat keyword (the leaf, or an ancestor with
    // --with-ancestors): each is one.
    std::u16string keyword = Wide(level);
    if (std::string refused = CheckValue(Keywords(), &keyword); !refused.empty())
      return std::string(kName) + " level " + Quoted(level) + ": " + refused;
  }
  *value = Wide(store::FormatPath(*path));
  return {};
}

std::string KeywordTreeJson(const PropertyValue& value) {
  std::string out = "[";
  for (const KeywordPath& path : PathsOf(value)) {
    if (out.size() > 1) out += ", ";
    out += "[";
    for (size_t i = 0; i < path.size(); ++i) out += (i == 0 ? "" : ", ") + JsonQuote(path[i]);
    out += "]";
  }
  return out + "]";
}

std::string ExplainKeywordTreeSource(const PropertyForms& forms) {
  std::string order;
  for (const KeywordForm form : store::KeywordFormsByTrust())
    order += (order.empty() ? "" : ", ") + std::string(store::KeywordFormName(form));
  for (const KeywordForm form : store::KeywordFormsByTrust()) {
    const PropertyValue* value = forms.In(FormOf(form));
    if (value == nullptr || value->items.empty()) continue;
    return std::string("from ") + store::KeywordFormName(form) +
           ": the first form that holds a tree, in the order of trust " + order;
  }
  return {};
}

}  // namespace concord::tool
