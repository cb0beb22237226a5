// SPDX-License-Identifier: MIT
#include "host/store/xmp_keyword_forms.h"

#include <map>
#include <optional>

#include "host/formats/ascii_case.h"
#include "host/store/xmp_struct_path.h"

namespace concord::store {
namespace {

constexpr const char* kMwgKeywordsUri = "http://www.metadataworkinggroup.com/schemas/keywords/";

const char* KeyOf(KeywordForm form) { return KeywordFormKey(form); }

}  // namespace

const char* KeywordFormKey(KeywordForm form) {
  switch (form) {
    case KeywordForm::kLightroom:
      return "Xmp.lr.hierarchicalSubject";
    case KeywordForm::kMwg:
      return "Xmp.mwg-kw.Keywords";
    case KeywordForm::kDigiKam:
      return "Xmp.digiKam.TagsList";
    case KeywordForm::kMicrosoft:
      return "Xmp.MicrosoftPhoto.LastKeywordXMP";
  }
  return "";
}

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// --- the forms of texts -------------------------------------------------------

void ReadTextForm(const Exiv2::XmpData& xmp, KeywordFormRead* read) {
  const std::optional<XmpItems> items = ReadXmpItems(xmp, KeyOf(read->form));
  if (!items) return;
  read->present = true;
  const std::string name = KeywordFormName(read->form);
  if (!items->array || items->structures) {
    read->faults.push_back(name + (items->structures ? " holds structures" : " is a single text") +
                           ", not a list of paths");
    return;
  }
  std::vector<KeywordPath> paths;
  for (const std::string& item : items->items) {
    std::string why;
    std::optional<KeywordPath> path = SplitLevels(item, KeywordFormSeparator(read->form), &why);
    if (path) {
      paths.push_back(std::move(*path));
    } else {
      read->faults.push_back(name + " item " + why);
    }
  }
  read->paths = WithoutRepeats(paths);
}

bool WriteTextForm(Exiv2::XmpData* xmp, KeywordForm form, const std::vector<KeywordPath>& paths) {
  std::vector<std::string> items;
  for (const KeywordPath& path : paths)
    items.push_back(JoinLevels(path, KeywordFormSeparator(form)));
  const Exiv2::TypeId type = form == KeywordForm::kDigiKam ? Exiv2::xmpSeq : Exiv2::xmpBag;
  return WriteXmpItems(xmp, KeyOf(form), type, items);
}

// --- mwg-kw:Keywords ----------------------------------------------------------

struct MwgNode {
  std::optional<std::string> keyword;
  std::optional<std::string> applied;
};

// The node a datum belongs to (its indexes from the root: Hierarchy[i],
// Children[j], ...), and the field it gives; nullopt for the datums that
// only mark the structure, and for fields of other kinds, which a tree
// does not need. *fault is set for a datum that has no place in a tree.
struct NodeField {
  std::vector<uint32_t> node;
  std::string field;  // "Keyword", "Applied", or empty for the node's own datum
};

std::optional<NodeField> FieldOf(const std::vector<XmpStep>& steps, bool* fault,
                                 bool* list_itself) {
  *fault = false;
  *list_itself = false;
  NodeField at;
  for (size_t i = 0; i < steps.size(); ++i) {
    const XmpStep& step = steps[i];
    const bool last = i + 1 == steps.size();
    const bool list = i == 0 ? IsField(step, kMwgKeywordsUri, "Hierarchy")
                             : !at.node.empty() && IsField(step, kMwgKeywordsUri, "Children");
    if (list) {
      if (step.index == 0) {
        if (!last) *fault = true;
        *list_itself = last;
        return std::nullopt;
      }
      at.node.push_back(step.index);
      continue;
    }
    if (at.node.empty() || !last) {
      // Something at the top of the structure beside its hierarchy, or
      // below a field that is no list of children: no part of the tree.
      *fault = !at.node.empty() && (IsField(step, kMwgKeywordsUri, "Keyword") ||
                                    IsField(step, kMwgKeywordsUri, "Applied"));
      return std::nullopt;
    }
    if (IsField(step, kMwgKeywordsUri, "Keyword")) {
      at.field = "Keyword";
    } else if (IsField(step, kMwgKeywordsUri, "Applied")) {
      at.field = "Applied";
    } else {
      return std::nullopt;  // another field of a node, kept by no tree
    }
    return at;
  }
  return at;  // the node's own datum
}

void ReadMwgForm(const Exiv2::XmpData& xmp, KeywordFormRead* read) {
  const std::string property = KeyOf(KeywordForm::kMwg);
  const std::string name = KeywordFormName(KeywordForm::kMwg);
  std::map<std::vector<uint32_t>, MwgNode> nodes;
  for (const Exiv2::Xmpdatum& datum : xmp) {
    const std::optional<std::vector<XmpStep>> steps = StepsBelow(datum.key(), property);
    if (!steps) continue;
    read->present = true;
    if (steps->empty()) {
      if (!IsStructDatum(datum)) read->faults.push_back(name + " is not a structure");
      continue;
    }
    bool fault = false;
    bool list_itself = false;
    const std::optional<NodeField> at = FieldOf(*steps, &fault, &list_itself);
    if (fault || (list_itself && !IsArrayDatum(datum))) {
      read->faults.push_back(name + " holds " + datum.key().substr(property.size() + 1) +
                             ", which has no place in a keyword tree");
      continue;
    }
    if (!at) continue;
    // A node that only its descendants' datums name is a node too (one
    // without a name).
    for (size_t depth = 1; depth < at->node.size(); ++depth)
      nodes.try_emplace({at->node.begin(), at->node.begin() + static_cast<long>(depth)});
    MwgNode& node = nodes[at->node];
    if (at->field == "Keyword") node.keyword = datum.toString();
    if (at->field == "Applied") node.applied = datum.toString();
  }
  // Every node's parent comes before it in the map's order; a parent that
  // only its children's datums name is a node too, and one without a name.
  std::map<std::vector<uint32_t>, KeywordPath> paths_of;
  std::vector<KeywordPath> applied;
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    const std::vector<uint32_t>& index = it->first;
    const MwgNode& node = it->second;
    KeywordPath path;
    if (index.size() > 1) {
      const auto parent = paths_of.find({index.begin(), index.end() - 1});
      if (parent == paths_of.end()) continue;  // below a faulty node, which was told
      path = parent->second;
    }
    if (!node.keyword || node.keyword->empty()) {
      read->faults.push_back(
          name + " holds a keyword without a name" +
          (path.empty() ? std::string() : " below " + Quoted(JoinLevels(path, '|'))));
      continue;
    }
    path.push_back(*node.keyword);
    const auto next = std::next(it);
    const bool has_children = next != nodes.end() && next->first.size() > index.size() &&
                              std::equal(index.begin(), index.end(), next->first.begin());
    bool is_applied = !has_children;
    if (node.applied) {
      const std::string value = formats::AsciiLower(*node.applied);
      if (value == "true") {
        is_applied = true;
      } else if (value == "false") {
        is_applied = false;
      } else {
        read->faults.push_back(name + " keyword " + Quoted(JoinLevels(path, '|')) +
                               " has Applied " + Quoted(*node.applied) +
                               ", which is neither True nor False");
        continue;
      }
    }
    if (is_applied) applied.push_back(path);
    paths_of.emplace(index, std::move(path));
  }
  read->paths = WithoutRepeats(applied);
}

// A tree of the paths: each node a level, applied when a path ends there,
// the nodes in the order their paths first name them.
struct TrieNode {
  std::string name;
  bool applied = false;
  std::vector<TrieNode> children;
};

void Insert(std::vector<TrieNode>* level, const KeywordPath& path, size_t depth) {
  TrieNode* node = nullptr;
  for (TrieNode& each : *level) {
    if (each.name == path[depth]) node = &each;
  }
  if (node == nullptr) {
    level->push_back(TrieNode{path[depth], false, {}});
    node = &level->back();
  }
  if (depth + 1 == path.size()) {
    node->applied = true;
  } else {
    Insert(&node->children, path, depth + 1);
  }
}

void WriteNodes(Exiv2::XmpData* xmp, const std::string& list, const std::string& prefix,
                const std::vector<TrieNode>& nodes) {
  AddXmpArray(xmp, list, Exiv2::xmpBag);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::string key = list + "[" + std::to_string(i + 1) + "]";
    AddXmpStruct(xmp, key);
    AddXmpText(xmp, key + "/" + prefix + ":Keyword", nodes[i].name);
    // Always said, so that no reader has to know which default applies.
    AddXmpText(xmp, key + "/" + prefix + ":Applied", nodes[i].applied ? "True" : "False");
    if (!nodes[i].children.empty())
      WriteNodes(xmp, key + "/" + prefix + ":Children", prefix, nodes[i].children);
  }
}

bool WriteMwgForm(Exiv2::XmpData* xmp, const std::vector<KeywordPath>& paths) {
  const KeywordFormRead now = ReadKeywordForm(*xmp, KeywordForm::kMwg);
  if (now.present && now.faults.empty() && !paths.empty() && SamePaths(now.paths, paths))
    return false;
  const std::string property = KeyOf(KeywordForm::kMwg);
  const bool erased = EraseXmpProperty(xmp, property);
  if (paths.empty()) return erased;
  std::vector<TrieNode> roots;
  for (const KeywordPath& path : paths) {
    if (!path.empty()) Insert(&roots, path, 0);
  }
  const std::string prefix = PrefixFor(kMwgKeywordsUri);
  AddXmpStruct(xmp, property);
  WriteNodes(xmp, property + "/" + prefix + ":Hierarchy", prefix, roots);
  return true;
}

}  // namespace

KeywordFormRead ReadKeywordForm(const Exiv2::XmpData& xmp, KeywordForm form) {
  KeywordFormRead read;
  read.form = form;
  if (form == KeywordForm::kMwg) {
    ReadMwgForm(xmp, &read);
  } else {
    ReadTextForm(xmp, &read);
  }
  return read;
}

bool WriteKeywordForm(Exiv2::XmpData* xmp, KeywordForm form,
                      const std::vector<KeywordPath>& paths) {
  if (form == KeywordForm::kMwg) return WriteMwgForm(xmp, paths);
  const KeywordFormRead now = ReadKeywordForm(*xmp, form);
  if (now.present && now.faults.empty() && !paths.empty() && SamePaths(now.paths, paths))
    return false;
  return WriteTextForm(xmp, form, paths);
}

}  // namespace concord::store
