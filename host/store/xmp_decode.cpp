// SPDX-License-Identifier: MIT
#include "host/store/xmp_decode.h"

#include <utility>
#include <vector>

#include "host/store/xmp_namespaces.h"
#include "host/store/xmp_node.h"
#include "host/store/xmp_rdf_reader.h"
#include "host/store/xmp_tree_repair.h"

namespace concord::store {
namespace {

// The tree's nodes in the order exiv2 meets them: each schema, then each of
// its properties followed by the property's qualifiers and then by its
// fields or items, depth first. Each comes with its path: "dc:subject[2]",
// "Iptc4xmpCore:CreatorContactInfo/Iptc4xmpCore:CiAdrCity",
// "dc:title[1]/?xml:lang".
class TreeWalk {
 public:
  // The walk keeps raw pointers into the tree's own vectors, so while it runs nodes must not be
  // added, removed or reordered. Moving text out of a node already visited does no harm.
  explicit TreeWalk(XmpTree* tree) : tree_(tree) {}

  struct Step {
    XmpNode* node = nullptr;
    // Points at the walk's own path buffer, which the next call of Next overwrites. Copy the text
    // to keep it longer.
    const std::string* path = nullptr;
  };

  // Does one step of a depth-first walk without recursion. The top level is the node whose
  // qualifiers and children are being handed out, and a level with none left is popped, so its
  // parent resumes where it stopped. A qualifier is entered like any node, so its own qualifiers
  // and fields follow it directly.
  bool Next(Step* step) {
    while (!levels_.empty()) {
      Level& top = levels_.back();
      XmpNode* parent = top.node;
      if (top.next_qualifier < parent->qualifiers.size()) {
        // The counter moves on before Enter, because Enter grows levels_ and may leave top
        // dangling.
        XmpNode* qualifier = &parent->qualifiers[top.next_qualifier++];
        // Cuts off whatever deeper nodes or the previous sibling appended, leaving this parent's
        // own path.
        path_.resize(top.path_size);
        path_ += "/?";
        AppendName(*qualifier);
        return Enter(qualifier, step);
      }
      if (top.next_child < parent->children.size()) {
        XmpNode* child = &parent->children[top.next_child++];
        path_.resize(top.path_size);
        if ((parent->flags & kXmpSchema) != 0) {
          path_ += child->name;
        } else if ((parent->flags & kXmpArray) != 0) {
          path_ += '[';
          // next_child has already been advanced, so the number is one-based: the first item finds
          // it at 1 and gives "[1]".
          path_ += std::to_string(top.next_child);
          path_ += ']';
        } else {
          path_ += '/';
          AppendName(*child);
        }
        return Enter(child, step);
      }
      levels_.pop_back();
    }
    if (next_schema_ >= tree_->schemas.size()) return false;
    // A schema has an empty path, so a property's path starts with its own name, such as
    // "dc:subject".
    path_.clear();
    return Enter(&tree_->schemas[next_schema_++], step);
  }

 private:
  struct Level {
    XmpNode* node;
    // Length of path_ when this node was entered, the point that each qualifier or child cuts back
    // to.
    size_t path_size;
    size_t next_qualifier = 0;
    size_t next_child = 0;
  };

  bool Enter(XmpNode* node, Step* step) {
    levels_.push_back(Level{node, path_.size()});
    step->node = node;
    step->path = &path_;
    return true;
  }

  // A field's or qualifier's name, with a prefix that stands for its
  // namespace whichever prefix the packet gave it.
  void AppendName(const XmpNode& node) {
    const std::string_view prefix = PrefixOfName(node.name);
    const std::string& uri = tree_->NamespaceOf(node);
    // Without a namespace or a prefix there is nothing to map, and the name goes in as it stands.
    if (uri.empty() || prefix.empty()) {
      path_ += node.name;
      return;
    }
    path_ += PathPrefixOf(uri, prefix);
    path_ += ':';
    path_ += LocalOfName(node.name);
  }

  XmpTree* tree_;
  size_t next_schema_ = 0;
  std::vector<Level> levels_;
  std::string path_;
};

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Exiv2::TypeId ArrayType(uint32_t flags) {
  // Alternate is tested first, so an array flagged both alternate and ordered is an xmpAlt.
  // ArrayKind keeps the same order.
  if ((flags & kXmpAlternate) != 0) return Exiv2::xmpAlt;
  if ((flags & kXmpOrdered) != 0) return Exiv2::xmpSeq;
  return Exiv2::xmpBag;
}

Exiv2::XmpValue::XmpArrayType ArrayKind(uint32_t flags) {
  if ((flags & kXmpArray) == 0) return Exiv2::XmpValue::xaNone;
  if ((flags & kXmpAlternate) != 0) return Exiv2::XmpValue::xaAlt;
  if ((flags & kXmpOrdered) != 0) return Exiv2::XmpValue::xaSeq;
  return Exiv2::XmpValue::xaBag;
}

// An array exiv2 reads as one value: its items simple, without qualifiers.
bool IsPlainArray(const XmpNode& array) {
  // An empty array passes too, and becomes an array value with no items.
  for (const XmpNode& item : array.children) {
    if (!item.IsSimple() || !item.qualifiers.empty() || (item.flags & kXmpHasQualifiers) != 0)
      return false;
  }
  return true;
}

// Content moved into a datum once all datums are in place: XmpData copies
// every datum when it grows, which would copy a large value each time.
struct Content {
  enum Kind { kText, kItems, kLanguages } kind;
  // An index and not a pointer or iterator, since later additions may move the datums.
  size_t datum;
  XmpNode* node;
  // Used by kLanguages alone. The other kinds take their text from node when Fill runs.
  Exiv2::LangAltValue::ValueType languages;
};

// Works in two passes. Run walks the tree and adds a datum for each property, mostly with an empty
// value, noting in contents_ what belongs in it; Fill then moves the texts in. A failure leaves
// the datums added so far, and the caller clears them.
class Flattening {
 public:
  Flattening(XmpTree* tree, Exiv2::XmpData* xmp) : walk_(tree), tree_(tree), xmp_(xmp) {}

  bool Run(std::string* reason) {
    TreeWalk::Step step;
    while (walk_.Next(&step)) {
      if ((step.node->flags & kXmpSchema) != 0) {
        const std::string& uri = step.node->name;
        // A schema gives no datum of its own. It sets the key prefix for every property up to the
        // next schema.
        key_prefix_ = KeyPrefixOf(uri, tree_->PrefixFor(uri));
        if (key_prefix_.empty()) return Fail(reason, "exiv2 refuses the namespace " + uri);
        continue;
      }
      if (!Property(step, reason)) return false;
    }
    return Fill(reason);
  }

 private:
  bool Fail(std::string* reason, std::string why) {
    *reason = std::move(why);
    return false;
  }

  bool Add(const std::string& path, const Exiv2::Value& value, std::string* reason) {
    // The first colon ends the property's own prefix, which key_prefix_ replaces. In
    // "dc:title[1]/?xml:lang" the part kept is "title[1]/?xml:lang", and the later colon stays.
    const size_t colon = path.find(':');
    if (colon == std::string::npos) return Fail(reason, "the property " + path + " has no prefix");
    try {
      xmp_->add(Exiv2::XmpKey(key_prefix_, path.substr(colon + 1)), &value);
    } catch (const std::exception& e) {
      return Fail(reason, std::string("exiv2 refuses the property ") + path + ": " + e.what());
    }
    return true;
  }

  // Holds only right after a successful Add, which appends at the end. On empty data the
  // subtraction would wrap.
  size_t Last() const { return static_cast<size_t>(xmp_->count()) - 1; }

  bool Property(const TreeWalk::Step& step, std::string* reason) {
    XmpNode* node = step.node;
    // A copy, because the calls of Next below rewrite the walk's buffer.
    const std::string path = *step.path;
    const uint32_t flags = node->flags;
    if ((flags & kXmpAltText) != 0) {
      // exiv2 reads the next nodes as item, language, item, language...
      Content content{Content::kLanguages, 0, nullptr, {}};
      for (size_t i = 0; i < node->children.size(); ++i) {
        TreeWalk::Step item;
        if (!walk_.Next(&item) || !item.node->IsSimple() || (item.node->flags & kXmpHasLang) == 0)
          return Fail(reason,
                      "the language alternative " + path + " has an item exiv2 cannot read");
        XmpNode* text = item.node;
        // The walk gives qualifiers before anything else, so the step after an item is its first
        // qualifier, and that one has to be xml:lang.
        TreeWalk::Step language;
        if (!walk_.Next(&language) || !language.node->IsSimple() ||
            (language.node->flags & kXmpIsQualifier) == 0 || !EndsWith(*language.path, "xml:lang"))
          return Fail(reason,
                      "the language alternative " + path + " has an item exiv2 cannot read");
        // When two items name the same language, the later text replaces the earlier.
        content.languages[language.node->value] = std::move(text->value);
      }
      const Exiv2::LangAltValue empty;
      if (!Add(path, empty, reason)) return false;
      content.datum = Last();
      contents_.push_back(std::move(content));
      return true;
    }
    // An array with qualifiers of its own must not enter here: the walk would give those first,
    // and the loop below would swallow them in place of items. Arrays that fail the test get a
    // marker datum further down, and their items follow as datums of their own.
    if ((flags & kXmpArray) != 0 && (flags & kXmpHasQualifiers) == 0 && IsPlainArray(*node)) {
      // Steps over the items so that Run does not add them again. Each is simple and unqualified,
      // so one step per item is enough: three items, three steps.
      for (size_t i = 0; i < node->children.size(); ++i) {
        TreeWalk::Step item;
        walk_.Next(&item);
      }
      const Exiv2::XmpArrayValue empty(ArrayType(flags));
      if (!Add(path, empty, reason)) return false;
      contents_.push_back(Content{Content::kItems, Last(), node, {}});
      return true;
    }
    Exiv2::XmpTextValue text;
    // A struct or array datum carries only its kind and no text. Its fields or items come up as
    // later steps of the walk.
    if ((flags & kXmpComposite) != 0) {
      text.setXmpArrayType(ArrayKind(flags));
      text.setXmpStruct((flags & kXmpStruct) != 0 ? Exiv2::XmpValue::xsStruct
                                                  : Exiv2::XmpValue::xsNone);
      return Add(path, text, reason);
    }
    // exiv2 reads "type=Bag ..." as a form and a value.
    if (node->value.size() > 5 && node->value.compare(0, 5, "type=") == 0) {
      try {
        text.read(node->value);
      } catch (const std::exception& e) {
        return Fail(reason, "exiv2 cannot read the value of " + path + ": " + e.what());
      }
      return Add(path, text, reason);
    }
    if (!Add(path, text, reason)) return false;
    contents_.push_back(Content{Content::kText, Last(), node, {}});
    return true;
  }

  bool Fill(std::string* reason) {
    // Nothing is added or erased from here on, so the recorded indexes still point at their
    // datums.
    for (Content& content : contents_) {
      const Exiv2::Value& stored =
          (xmp_->begin() + static_cast<std::ptrdiff_t>(content.datum))->value();
      switch (content.kind) {
        // The casts rest on Property having added the value type that matches each kind:
        // XmpTextValue here, XmpArrayValue for items, LangAltValue for languages.
        case Content::kText:
          const_cast<Exiv2::XmpTextValue&>(static_cast<const Exiv2::XmpTextValue&>(stored)).value_ =
              std::move(content.node->value);
          break;
        case Content::kItems: {
          auto& items =
              const_cast<Exiv2::XmpArrayValue&>(static_cast<const Exiv2::XmpArrayValue&>(stored));
          // read appends one item per call, so the order of the tree is kept.
          for (XmpNode& item : content.node->children) items.read(item.value);
          content.node->children.clear();
          break;
        }
        case Content::kLanguages:
          const_cast<Exiv2::LangAltValue&>(static_cast<const Exiv2::LangAltValue&>(stored)).value_ =
              std::move(content.languages);
          break;
      }
    }
    (void)reason;
    return true;
  }

  TreeWalk walk_;
  XmpTree* tree_;
  Exiv2::XmpData* xmp_;
  std::string key_prefix_;
  std::vector<Content> contents_;
};

}  // namespace

bool DecodeXmpProperties(std::string_view packet, Exiv2::XmpData* xmp, std::string* reason) {
  xmp->clear();
  if (packet.empty()) return true;
  XmpTree tree;
  std::string why;
  if (!ReadXmpRdf(packet, &tree, &why)) {
    *reason = "the XMP packet cannot be read: " + why;
    return false;
  }
  // Has to come before the flattening, whose walk points into the tree.
  RepairXmpTree(&tree);
  Flattening flattening(&tree, xmp);
  if (!flattening.Run(&why)) {
    // Drops the datums added before the failure, so the caller never sees half a packet.
    xmp->clear();
    *reason = "the XMP packet cannot be read: " + why;
    return false;
  }
  return true;
}

bool DecodeXmpPacket(std::string_view packet, Exiv2::XmpData* xmp, std::string* reason) {
  // setPacket copies what it is given; the packet is copied once, straight
  // into the string the data keeps.
  xmp->setPacket(std::string());
  const_cast<std::string&>(xmp->xmpPacket()).assign(packet);
  return DecodeXmpProperties(packet, xmp, reason);
}

bool DecodeXmpPacket(std::string&& packet, Exiv2::XmpData* xmp, std::string* reason) {
  // Decoding leaves the packet the data keeps as it is.
  xmp->setPacket(std::string());
  std::string& kept = const_cast<std::string&>(xmp->xmpPacket());
  kept = std::move(packet);
  // Reads from the kept string, since the parameter has been moved from.
  return DecodeXmpProperties(kept, xmp, reason);
}

}  // namespace concord::store
