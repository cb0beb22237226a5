// SPDX-License-Identifier: MIT
#include "host/store/xmp_data_tree.h"

#include <unordered_map>
#include <vector>

#include "host/store/xmp_alt_text.h"
#include "host/store/xmp_namespaces.h"
#include "host/store/xmp_xml_reader.h"

namespace concord::store {
namespace {

// Bytes from 0x80 up pass without being decoded, so a name may hold letters outside ASCII.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A local name XML can write.
bool IsLocalName(std::string_view name) {
  // The empty name is refused before its first byte is read.
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The names RDF keeps for itself: no property, field or qualifier has one.
bool IsRdfSyntaxName(std::string_view uri, std::string_view local) {
  if (uri != kRdfNamespace) return false;
  // In the RDF namespace "type" and numbered names such as "_1" stay usable, while a lone "_" is
  // refused.
  return local != "type" && !(local.size() > 1 && local[0] == '_');
}

// What a piece of a key's path leads to: a property or field ("/u:Field"), an item of an array
// ("[2]") or a qualifier ("/?xml:lang").
enum class StepKind { kName, kIndex, kQualifier };

// One piece of a path. Names and qualifiers use name and ns; an index step uses only index, which
// counts from 1 as in the path.
struct Step {
  StepKind kind;
  std::string name;  // with the prefix the packet is written with
  uint32_t ns = 0;
  size_t index = 0;
};

// The text exiv2 would write for a value: up to a NUL, UTF-8, with the
// control characters XML cannot hold as spaces. *clean is set only when it
// differs from text.
bool CleanText(std::string_view text, std::string* clean, bool* changed, std::string* reason) {
  // The text is cut before it is checked, so bytes after the NUL cannot make it fail.
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  *changed = nul != std::string_view::npos;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      // Control characters are only noted here. They are replaced below, once the whole text has
      // passed, so a text that needs no change is not copied.
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) *changed = true;
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    // The lead byte gives the length and the first bits. 0xc0 and 0xc1 could only start overlong
    // forms, so they fall to the refusal below, as do stray continuation bytes and leads above
    // 0xf4.
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
      code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      code = c & 0x07;
    } else {
      *reason = "it is not UTF-8 text";
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (i + length > size) {
      *reason = "it is not UTF-8 text";
      return false;
    }
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xc0) != 0x80) {
        *reason = "it is not UTF-8 text";
        return false;
      }
      // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
      code = (code << 6) | (bytes[i + k] & 0x3f);
    }
    // Only three and four byte sequences need this test, since the lead bytes taken for two start
    // at 0xc2. For example, e0 80 80 decodes to 0 and is refused.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      *reason = "it is not UTF-8 text";
      return false;
    }
    if (code == 0xfffe || code == 0xffff) {
      *reason = "it holds U+FFFE or U+FFFF, which XMP may not";
      return false;
    }
    i += length;
  }
  if (*changed) {
    clean->assign(text);
    // Working byte by byte is enough, because the bytes of a longer UTF-8 sequence are all 0x80 or
    // above and match neither test.
    for (char& c : *clean) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f) c = ' ';
    }
  }
  return true;
}

// The array kind and the struct mark are read independently, so the result can hold both; Datum
// refuses that combination. A simple value gives 0.
uint32_t FormOf(const Exiv2::XmpValue& value) {
  uint32_t form = 0;
  switch (value.xmpArrayType()) {
    case Exiv2::XmpValue::xaAlt:
      form = kXmpArray | kXmpOrdered | kXmpAlternate;
      break;
    case Exiv2::XmpValue::xaSeq:
      form = kXmpArray | kXmpOrdered;
      break;
    case Exiv2::XmpValue::xaBag:
      form = kXmpArray;
      break;
    default:
      break;
  }
  if (value.xmpStruct() == Exiv2::XmpValue::xsStruct) form |= kXmpStruct;
  return form;
}

// Lays the data into one tree, datum by datum. A single instance has to serve the whole build,
// because children_ remembers the fields made by earlier datums; key_ is the key of the current
// datum, for the messages.
class TreeBuilding {
 public:
  explicit TreeBuilding(XmpTree* tree) : tree_(tree) {}

  // Turns the key into steps, finds or makes the node they lead to, and then fills it by the type
  // of the value: a language alternative through Languages, an array item by item, a text through
  // Form when it is empty and Borrowed otherwise.
  bool Datum(const Exiv2::Xmpdatum& datum, std::string* reason) {
    key_ = datum.key();
    const std::string uri = NamespaceOfPrefix(datum.groupName());
    if (uri.empty()) return Fail(reason, "no namespace is known for its prefix");
    std::vector<Step> steps;
    if (!Path(uri, datum.tagName(), &steps, reason)) return false;
    const Exiv2::Value& value = datum.value();
    if (datum.typeId() == Exiv2::langAlt) {
      const auto* languages = dynamic_cast<const Exiv2::LangAltValue*>(&value);
      if (languages == nullptr) return Fail(reason, "its value is not a language alternative");
      return Languages(uri, steps, *languages, reason);
    }
    const auto* xmp_value = dynamic_cast<const Exiv2::XmpValue*>(&value);
    if (xmp_value == nullptr) return Fail(reason, "its value is not an XMP value");
    const uint32_t form = FormOf(*xmp_value);
    if ((form & kXmpStruct) != 0 && (form & kXmpArray) != 0)
      return Fail(reason, "it is both a struct and an array");
    const Exiv2::TypeId type = datum.typeId();
    if (type == Exiv2::xmpBag || type == Exiv2::xmpSeq || type == Exiv2::xmpAlt) {
      std::string where;
      XmpNode* node = Find(uri, steps, reason, &where);
      // The form comes before the items: it empties a node that already had children, so the items
      // below are numbered from 1 again.
      if (node == nullptr || !Form(node, form, where, reason)) return false;
      for (long i = 0; i < value.count(); ++i) {
        // Values count from 0 and path steps from 1, so value 0 becomes item [1]. Each index is
        // one past the current end, which makes Find append the item.
        steps.push_back(Step{StepKind::kIndex, std::string(), 0, static_cast<size_t>(i) + 1});
        XmpNode* item = Find(uri, steps, reason);
        // The step is taken off before the result is looked at, so steps names the array again for
        // the next item.
        steps.pop_back();
        if (item == nullptr) return false;
        std::string text = value.toString(i);
        // toString returns a temporary, so the node has to own this text and cannot borrow it.
        if (!Value(item, 0, std::move(text), reason)) return false;
      }
      return true;
    }
    if (type != Exiv2::xmpText) return Fail(reason, "exiv2 writes no value of its type");
    const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&value);
    if (text == nullptr) return Fail(reason, "its value is not XMP text");
    std::string where;
    XmpNode* node = Find(uri, steps, reason, &where);
    if (node == nullptr) return false;
    // A datum without text only states a form: a struct or an array whose contents come from other
    // keys, or a simple value that is empty.
    if (text->value_.empty()) return Form(node, form, where, reason);
    if ((form & kXmpComposite) != 0) return Fail(reason, "a struct or an array has a text");
    return Borrowed(node, form, text->value_, reason);
  }

 private:
  bool Fail(std::string* reason, const std::string& why) {
    *reason = "cannot write " + key_ + ": " + why;
    return false;
  }

  // Fills in the name and namespace of a field or qualifier step. The prefix in the key serves to
  // find the namespace; the name gets the prefix written for that namespace, and keeps the key's
  // own when there is none.
  bool Name(std::string_view prefixed, Step* step, std::string* reason) {
    const size_t colon = prefixed.find(':');
    if (colon == std::string_view::npos)
      return Fail(reason, "the step " + std::string(prefixed) + " of its path has no prefix");
    const std::string prefix(prefixed.substr(0, colon));
    const std::string_view local = prefixed.substr(colon + 1);
    const std::string uri = NamespaceOfPrefix(prefix);
    if (uri.empty()) return Fail(reason, "no namespace is known for the prefix " + prefix);
    if (!IsLocalName(local) || IsRdfSyntaxName(uri, local))
      return Fail(reason, "XMP cannot name a property " + std::string(prefixed));
    std::string written = WrittenPrefixOf(uri);
    step->name = (written.empty() ? prefix : written) + ":" + std::string(local);
    step->ns = tree_->Intern(uri);
    return true;
  }

  // "Title/u:Field[2]/?xml:lang" as steps.
  bool Path(const std::string& uri, const std::string& path, std::vector<Step>* steps,
            std::string* reason) {
    // For a plain property this is npos, which makes substr take the whole path and keeps the loop
    // below from running.
    size_t at = path.find_first_of("/[");
    const std::string_view top = std::string_view(path).substr(0, at);
    if (!IsLocalName(top) || IsRdfSyntaxName(uri, top))
      return Fail(reason, "XMP cannot name a property " + std::string(top));
    const std::string written = WrittenPrefixOf(uri);
    steps->push_back(Step{StepKind::kName,
                          (written.empty() ? "ns" : written) + ":" + std::string(top),
                          tree_->Intern(uri), 0});
    while (at != std::string::npos && at < path.size()) {
      if (path[at] == '[') {
        const size_t end = path.find(']', at);
        size_t index = 0;
        // At most nine digits are taken ("[123456789]" spans exactly 10 from bracket to bracket),
        // which keeps the number far from overflowing.
        bool digits = end != std::string::npos && end > at + 1 && end - at <= 10;
        for (size_t i = at + 1; digits && i < end; ++i) {
          digits = path[i] >= '0' && path[i] <= '9';
          index = index * 10 + static_cast<size_t>(path[i] - '0');
        }
        // Items count from 1, and Find subtracts one to reach the child, so an index of 0 has to
        // stop here.
        if (!digits || index == 0) return Fail(reason, "its path has a selector exiv2 never makes");
        steps->push_back(Step{StepKind::kIndex, std::string(), 0, index});
        at = end + 1;
        continue;
      }
      if (path[at] != '/') return Fail(reason, "its path cannot be read");
      const bool qualifier = at + 1 < path.size() && path[at + 1] == '?';
      const size_t start = at + (qualifier ? 2 : 1);
      // npos for the last step: substr then takes the rest of the path, and the loop ends once at
      // is set to it.
      const size_t end = path.find_first_of("/[", start);
      Step step{qualifier ? StepKind::kQualifier : StepKind::kName, std::string(), 0, 0};
      if (!Name(std::string_view(path).substr(start, end - start), &step, reason)) return false;
      steps->push_back(std::move(step));
      at = end;
    }
    return true;
  }

  // The node a path leads to, made (with the nodes before it) as needed: a
  // field makes its parent a struct, an index its parent an array, where
  // the parent's form is still open.
  XmpNode* Find(const std::string& uri, const std::vector<Step>& steps, std::string* reason,
                std::string* path = nullptr) {
    // The walk keeps the path it has taken in where, starting with the namespace URI, so equal
    // names in two schemas have separate entries in children_.
    XmpNode* node = &tree_->SchemaMade(uri);
    std::string local_where;
    std::string& where = path != nullptr ? *path : local_where;
    where = uri;
    for (const Step& step : steps) {
      switch (step.kind) {
        case StepKind::kName: {
          // kXmpImplicit marks a node whose form is still open. Such a node becomes a struct when
          // a field is asked of it; one already settled as something else is refused.
          if ((node->flags & (kXmpSchema | kXmpStruct)) == 0) {
            if ((node->flags & kXmpImplicit) == 0) {
              Fail(reason, "its path runs through an array or a simple value");
              return nullptr;
            }
            node->flags = (node->flags & ~kXmpImplicit) | kXmpStruct;
          }
          where += '/';
          where += step.name;
          // The next free position is offered and taken only when the path is new: the third field
          // of a node gets 2, and a path seen before gives back the position it was first given.
          const auto [at, made] = children_.emplace(where, node->children.size());
          if (made) {
            XmpNode child;
            child.name = step.name;
            child.ns = step.ns;
            child.flags = kXmpImplicit;
            node->children.push_back(std::move(child));
          }
          // Taken after the append, which may move the children to new storage.
          node = &node->children[at->second];
          break;
        }
        case StepKind::kIndex: {
          if ((node->flags & kXmpArray) == 0) {
            if ((node->flags & kXmpImplicit) == 0) {
              Fail(reason, "its path indexes what is not an array");
              return nullptr;
            }
            node->flags = (node->flags & ~kXmpImplicit) | kXmpArray;
          }
          // An index may name an existing item or the one just past the end. With two items, [3]
          // makes the third and [4] is refused, so an array never has gaps.
          if (step.index == node->children.size() + 1) {
            XmpNode item;
            item.name = kXmpItemName;
            item.flags = kXmpImplicit;
            node->children.push_back(std::move(item));
          } else if (step.index > node->children.size()) {
            Fail(reason, "its path names an item past the end of its array");
            return nullptr;
          }
          where += '[';
          where += std::to_string(step.index);
          where += ']';
          node = &node->children[step.index - 1];
          break;
        }
        case StepKind::kQualifier: {
          XmpNode* qualifier = node->Qualifier(step.name);
          if (qualifier == nullptr) {
            qualifier = &node->AddQualifier(step.name, step.ns, std::string());
            // The form stays open until a value or a form is given, as for a new field or item.
            qualifier->flags |= kXmpImplicit;
          }
          where += "/?";
          where += step.name;
          node = qualifier;
          break;
        }
      }
    }
    return node;
  }

  // Gives a node its form as an array or a struct (or an empty value).
  bool Form(XmpNode* node, uint32_t form, const std::string& where, std::string* reason) {
    // The form is added to what the path has already made of the node, so an array opened by an
    // index can still learn that it is ordered or an alternative.
    node->flags = (node->flags & ~kXmpImplicit) | form;
    if (!node->value.empty() || !node->borrowed.empty())
      return Fail(reason, "a struct or an array has a text");
    // The flags now hold the old and the new form together. A node that fields made a struct and
    // that is now given as an array carries both marks, which differ from those of form alone.
    if ((node->flags & kXmpComposite) != 0 &&
        (form & kXmpComposite) != (node->flags & kXmpComposite))
      return Fail(reason, "it is given as both a struct and an array");
    if (!node->children.empty()) {
      // Given its form again: what it held is dropped, as exiv2 drops it.
      node->children.clear();
      // The remembered positions below this node go with its children, or Find would index into
      // the emptied list. The test of the next character keeps a sibling apart: dropping x:List
      // leaves x:List2 alone.
      std::erase_if(children_, [&](const auto& entry) {
        return entry.first.size() > where.size() &&
               entry.first.compare(0, where.size(), where) == 0 &&
               (entry.first[where.size()] == '/' || entry.first[where.size()] == '[');
      });
    }
    return true;
  }

  // Gives a node a text of its own. The text is checked before the node is touched, so a refused
  // one leaves the node as it was.
  bool Value(XmpNode* node, uint32_t form, std::string text, std::string* reason) {
    std::string clean;
    bool changed = false;
    std::string why;
    if (!CleanText(text, &clean, &changed, &why)) return Fail(reason, why);
    if (!Leaf(node, form, reason)) return false;
    // clean is filled only when something had to change.
    node->value = changed ? std::move(clean) : std::move(text);
    node->borrowed = {};
    return true;
  }

  // A text the data keeps, written from where it lies unless it must
  // change.
  bool Borrowed(XmpNode* node, uint32_t form, const std::string& text, std::string* reason) {
    std::string clean;
    bool changed = false;
    std::string why;
    if (!CleanText(text, &clean, &changed, &why)) return Fail(reason, why);
    if (!Leaf(node, form, reason)) return false;
    if (changed) {
      node->value = std::move(clean);
      node->borrowed = {};
    } else {
      node->value.clear();
      // The node now refers to the text inside the XMP data, so that data must stay alive and
      // unchanged for as long as the tree is used.
      node->borrowed = text;
    }
    return true;
  }

  // Settles a node as a simple value, adding marks such as kXmpIsQualifier from form. A node that
  // earlier steps or datums made a struct or an array is refused.
  bool Leaf(XmpNode* node, uint32_t form, std::string* reason) {
    node->flags = (node->flags & ~kXmpImplicit) | form;
    if ((node->flags & kXmpComposite) != 0) return Fail(reason, "a struct or an array has a text");
    return true;
  }

  bool Languages(const std::string& uri, std::vector<Step>& steps,
                 const Exiv2::LangAltValue& languages, std::string* reason) {
    XmpNode* array = nullptr;
    size_t number = 0;
    // The node is looked up only for a language with a text, so an alternative whose texts are all
    // empty makes no property.
    for (const auto& [language, text] : languages.value_) {
      if (text.empty()) continue;  // exiv2 drops a language without a text
      array = Find(uri, steps, reason);
      if (array == nullptr) return false;
      // The first text turns the open node into an ordered alternative; the later ones find it an
      // array already.
      if ((array->flags & kXmpImplicit) != 0) {
        array->flags = (array->flags & ~kXmpImplicit) | kXmpArray | kXmpOrdered | kXmpAlternate;
      } else if ((array->flags & kXmpArray) == 0) {
        return Fail(reason, "it is a language alternative in what is not an array");
      }
      XmpNode item;
      item.name = kXmpItemName;
      array->children.push_back(std::move(item));
      if (!Borrowed(&array->children.back(), 0, text, reason)) return false;
      // Counts the items written, not the languages met: after a skipped empty text the next
      // language is still item [1].
      ++number;
      steps.push_back(Step{StepKind::kIndex, std::string(), 0, number});
      steps.push_back(Step{StepKind::kQualifier, "xml:lang", tree_->Intern(kXmlNamespace), 0});
      XmpNode* qualifier = Find(uri, steps, reason);
      // Both steps come off before any return, leaving the path of the array for the next
      // language.
      steps.pop_back();
      steps.pop_back();
      if (qualifier == nullptr) return false;
      std::string tag = language;
      NormalizeXmpLanguage(&tag);
      if (!Value(qualifier, kXmpIsQualifier, std::move(tag), reason)) return false;
    }
    // Runs after the loop, when each item has the language that the test looks for.
    if (array != nullptr) DetectAltText(array);
    return true;
  }

  XmpTree* tree_;
  std::string key_;
  // Where each field and property is among its parent's children, by path:
  // they are only ever appended.
  std::unordered_map<std::string, size_t> children_;
};

}  // namespace

// Starts from an empty tree. After a failure the tree may hold the datums laid out before it and
// should not be written. Texts are borrowed from xmp, which has to outlive the tree.
bool BuildXmpTree(const Exiv2::XmpData& xmp, XmpTree* tree, std::string* reason) {
  *tree = XmpTree();
  TreeBuilding building(tree);
  // The order of the data matters: a struct or array datum that came after its own fields would
  // drop them in Form.
  for (const Exiv2::Xmpdatum& datum : xmp) {
    // What exiv2 throws for a datum becomes a reason like any other, so callers need only look at
    // the result.
    try {
      if (!building.Datum(datum, reason)) return false;
    } catch (const std::exception& e) {
      *reason = "cannot write " + datum.key() + ": " + e.what();
      return false;
    }
  }
  return true;
}

}  // namespace concord::store
