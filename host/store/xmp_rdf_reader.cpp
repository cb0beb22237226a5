// SPDX-License-Identifier: MIT
#include "host/store/xmp_rdf_reader.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/store/xmp_alt_text.h"
#include "host/store/xmp_namespaces.h"
#include "host/store/xmp_xml_reader.h"

namespace concord::store {
namespace {

// Builds an XmpTree from the RDF of an XMP packet while the XML events arrive. RdfReading passes
// each event to an RdfRoot for every rdf:RDF element still open and notes where these elements
// lie. An RdfRoot keeps a stack of frames, one per open element, whose kind decides what may come
// next; qualified values and alternatives get their final form when their element ends. After the
// last event ReadXmpRdf picks one root, and only that root's failure fails the reading.
enum class Term {
  kOther,
  kRdf,
  kId,
  kAbout,
  kParseType,
  kResource,
  kNodeId,
  kDatatype,
  kDescription,
  kLi,
  kAboutEach,
  kAboutEachPrefix,
  kBagId,
};

// Names with a role in RDF's grammar get a term of their own. Others in the rdf namespace, such as
// rdf:value, rdf:type and rdf:Bag, come out as kOther and are told apart by their text where it
// matters.
Term TermOf(std::string_view name) {
  if (name.size() <= 4 || name.substr(0, 4) != "rdf:") return Term::kOther;
  const std::string_view local = name.substr(4);
  if (local == "li") return Term::kLi;
  if (local == "parseType") return Term::kParseType;
  if (local == "Description") return Term::kDescription;
  if (local == "about") return Term::kAbout;
  if (local == "resource") return Term::kResource;
  if (local == "RDF") return Term::kRdf;
  if (local == "ID") return Term::kId;
  if (local == "nodeID") return Term::kNodeId;
  if (local == "datatype") return Term::kDatatype;
  if (local == "aboutEach") return Term::kAboutEach;
  if (local == "aboutEachPrefix") return Term::kAboutEachPrefix;
  if (local == "bagID") return Term::kBagId;
  return Term::kOther;
}

bool IsPropertyElementName(Term term) {
  switch (term) {
    case Term::kOther:
    case Term::kLi:
      return true;
    default:
      return false;
  }
}

// The length from which a text's unused capacity is given back.
constexpr size_t kShrinkTextsFrom = size_t{1} << 16;

// True for an empty text as well.
bool IsWhitespace(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// The names of a node's children, for the check that none is given twice:
// looked through while there are few, hashed once there are many.
class ChildNames {
 public:
  // Below 16 children this scans them. At the first question from 16 on, it hashes the names
  // present, and from then on the set is right only if Added is told of every new child. One
  // object therefore serves one parent.
  bool Has(const XmpNode& parent, std::string_view name) {
    if (!hashed_ && parent.children.size() < kFew) return parent.Child(name) != nullptr;
    if (!hashed_) {
      for (const XmpNode& child : parent.children) names_.emplace(child.name);
      hashed_ = true;
    }
    return names_.count(std::string(name)) != 0;
  }
  void Added(std::string_view name) {
    // Before hashing there is nothing to note, as Has will collect the names from the children
    // themselves.
    if (hashed_) names_.emplace(name);
  }

 private:
  static constexpr size_t kFew = 16;
  bool hashed_ = false;
  std::unordered_set<std::string> names_;
};

// What an open element of the RDF is, and so what its content may be.
enum class Kind {
  kRdf,           // rdf:RDF: descriptions follow
  kNode,          // a description (or typed node) whose properties follow
  kUndecided,     // a property with no telling attribute: a literal, a resource or empty
  kLiteral,       // a property with text only
  kResourceDone,  // a property whose node element is complete: only white space may follow
  kFields,        // a property with rdf:parseType="Resource": its fields follow
  kEmpty,         // a property given by its attributes alone: no content
  kSkipped,       // ignored with everything in it
};

// The node pointer does not own. It stays good while the frame is open because the list holding
// the node gains its next entry only after this element has ended.
struct Frame {
  explicit Frame(Kind what) : kind(what) {}
  Kind kind;
  bool top_level = false;
  // The node properties are added to (null: the tree, at the top level),
  // or the property being read.
  XmpNode* node = nullptr;
  // The node element of a resource property: its node is finished when it
  // ends.
  bool resource_value = false;
  // A top-level iX:changes, made only once it turns out not to be a
  // resource (a resource one is dropped, as old writers' leftovers).
  bool changes_pending = false;
  std::string changes_language;
  bool has_changes_language = false;
  XmlName changes_name;
  std::string text;
  // Tells whether an element may still follow: white space before it is dropped, while any other
  // text makes the property a literal.
  bool text_only_whitespace = true;
  std::unique_ptr<ChildNames> names;
};

// One rdf:RDF element of the packet, read into a tree of its own.
class RdfRoot {
 public:
  explicit RdfRoot(XmpTree* tree) : tree_(tree) {}

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  // The rdf:RDF element has ended.
  bool Closed() const { return started_ && depth_ == 0; }

  void Start(const XmlElement& element) {
    if (!started_) {
      started_ = true;
      // Set before the attribute check, so that a root failing right here still sees its own end.
      depth_ = 1;
      if (!element.attributes.empty()) return Fail("its rdf:RDF element has attributes");
      frames_.push_back(Frame(Kind::kRdf));
      return;
    }
    // Counted even after a failure; without it Closed would turn true at the wrong element.
    ++depth_;
    if (Failed()) return;
    Frame& top = frames_.back();
    switch (top.kind) {
      case Kind::kRdf:
        return NodeElement(element, nullptr, true, false);
      case Kind::kNode:
      case Kind::kFields:
        // At the top level the node is null and Child finds the schema from the property's
        // namespace instead.
        return PropertyElement(element, top.node, top.top_level, top.names.get());
      case Kind::kUndecided:
        return ResourceValue(element);
      case Kind::kLiteral:
        return Fail("a literal property holds an element");
      case Kind::kResourceDone:
        return Fail("a resource property holds more than one element");
      case Kind::kEmpty:
        return Fail("a property given by its attributes has content");
      case Kind::kSkipped:
        // Every nested element gets a frame too, so that End can pop one for each.
        frames_.push_back(Frame(Kind::kSkipped));
        return;
    }
  }

  void End() {
    --depth_;
    if (Failed()) return;
    // Moved out of the stack because a failure below clears frames_ while the frame is still in
    // use.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    switch (frame.kind) {
      case Kind::kUndecided:
      case Kind::kLiteral:
        // No element came, so this iX:changes is a literal after all and its node is made now,
        // with the language kept aside for it.
        if (frame.changes_pending) {
          XmpNode* node = Child(nullptr, frame.changes_name, std::string(), true, nullptr);
          if (node == nullptr) return;
          if (frame.has_changes_language)
            node->AddQualifier("xml:lang", tree_->Intern(kXmlNamespace),
                               std::move(frame.changes_language));
          frame.node = node;
        }
        // A long text grew by doubling as the parser handed it over in
        // pieces; it is kept for the life of the store, so not with up to
        // as much again unused.
        if (frame.text.size() >= kShrinkTextsFrom &&
            frame.text.capacity() - frame.text.size() > frame.text.size() / 8)
          frame.text.shrink_to_fit();
        // White space alone is kept as the value; it is dropped only when an element follows it.
        frame.node->value = std::move(frame.text);
        return;
      case Kind::kFields:
        // Left to the end of the element, since fields may stand on either side of rdf:value.
        if ((frame.node->flags & kXmpHasValueElement) != 0) FixQualifiedValue(frame.node);
        return;
      case Kind::kNode:
        // A top-level description has no node of its own, so this return also keeps the null
        // pointer from being used below.
        if (!frame.resource_value) return;
        if ((frame.node->flags & kXmpHasValueElement) != 0) {
          FixQualifiedValue(frame.node);
        } else if ((frame.node->flags & kXmpAlternate) != 0) {
          // Only now are all items of the alternative there to be looked at.
          DetectAltText(frame.node);
        }
        return;
      default:
        return;
    }
  }

  void Text(std::string_view text) {
    if (Failed() || frames_.empty()) return;
    Frame& top = frames_.back();
    switch (top.kind) {
      case Kind::kRdf:
        if (!IsWhitespace(text)) Fail("its rdf:RDF element holds text");
        return;
      case Kind::kNode:
      case Kind::kFields:
        if (!IsWhitespace(text)) Fail("text stands where a property element was expected");
        return;
      case Kind::kUndecided:
      case Kind::kLiteral:
        // The parser may hand one text over in pieces, so the flag turns false once and stays so.
        if (top.text_only_whitespace && !IsWhitespace(text)) top.text_only_whitespace = false;
        top.text.append(text);
        return;
      case Kind::kResourceDone:
        if (!IsWhitespace(text)) Fail("a resource property holds text beside its element");
        return;
      case Kind::kEmpty:
        // Even white space fails here, unlike in the other kinds that take no text.
        return Fail("a property given by its attributes has content");
      case Kind::kSkipped:
        return;
    }
  }

 private:
  // Keeps the first error. It empties the stack and the tree, so frame references and node
  // pointers are dead afterwards, and a caller must return at once. The message must not be empty,
  // since Failed goes by that.
  void Fail(std::string why) {
    if (Failed()) return;
    error_ = std::move(why);
    // The rest of the element is only counted, to know where it ends.
    frames_.clear();
    tree_->schemas.clear();
  }

  // Kept per schema rather than per description, so a property given in two rdf:Description
  // elements is still noticed as given twice.
  ChildNames& SchemaNames(std::string_view uri) { return schema_names_[std::string(uri)]; }

  // Adds a property, field or item named name under parent (the tree, at
  // the top level); null after a failure.
  XmpNode* Child(XmpNode* parent, const XmlName& name, std::string text, bool top_level,
                 ChildNames* names) {
    if (name.ns.empty()) {
      Fail("the name " + name.name + " is in no namespace");
      return nullptr;
    }
    const bool item = name.name == "rdf:li";
    const bool value = name.name == "rdf:value";
    if (top_level) {
      // Replaces the null parent by the schema, which is made on first use.
      parent = &tree_->SchemaMade(name.ns);
      names = &SchemaNames(name.ns);
    }
    // Items share one name and repeat, and rdf:value has its own check below, so neither goes
    // through the test for names given twice.
    if (!item && !value) {
      // Only schemas and structs hold named children, so the caller must set kXmpStruct on a
      // struct before adding its fields.
      if ((parent->flags & (kXmpSchema | kXmpStruct)) == 0) {
        Fail("the field " + name.name + " stands in an array or a simple value");
        return nullptr;
      }
      const bool held =
          names != nullptr ? names->Has(*parent, name.name) : parent->Child(name.name) != nullptr;
      if (held) {
        Fail("the property or field " + name.name + " is given twice");
        return nullptr;
      }
    }
    XmpNode child;
    child.name = name.name;
    child.ns = tree_->Intern(name.ns);
    child.value = std::move(text);
    XmpNode* added;
    if (!value || parent->children.empty()) {
      parent->children.push_back(std::move(child));
      added = &parent->children.back();
    } else {
      // rdf:value is moved to the front wherever it was written: after a field a:x the children
      // are rdf:value, a:x. FixQualifiedValue takes the first child for the value.
      added = &*parent->children.insert(parent->children.begin(), std::move(child));
    }
    if (value) {
      // Checked after the insertion; that leaves nothing behind, as Fail drops the whole tree.
      if (top_level || (parent->flags & kXmpStruct) == 0) {
        Fail("rdf:value stands outside a struct");
        return nullptr;
      }
      parent->flags |= kXmpHasValueElement;
    }
    if (item) {
      // Catches rdf:li at the top level too, since a schema does not carry kXmpArray.
      if ((parent->flags & kXmpArray) == 0) {
        Fail("rdf:li stands outside an array");
        return nullptr;
      }
      added->name = kXmpItemName;
    } else if (names != nullptr && !value) {
      names->Added(added->name);
    }
    return added;
  }

  // Returns false after a failure, when the node is already gone and the caller has to stop.
  bool Qualifier(XmpNode* node, const XmlAttribute& attribute) {
    if (attribute.name.ns.empty()) {
      Fail("the attribute " + attribute.name.name + " is in no namespace");
      return false;
    }
    node->AddQualifier(attribute.name.name, tree_->Intern(attribute.name.ns), attribute.value);
    return true;
  }

  // Reads a description, a typed node or an array element, whose kind of node the caller has
  // already flagged. With resource set, End finishes the node when the element closes.
  void NodeElement(const XmlElement& element, XmpNode* node, bool top_level, bool resource) {
    const Term term = TermOf(element.name.name);
    if (term != Term::kDescription && term != Term::kOther)
      return Fail(element.name.name + " stands where a description was expected");
    if (top_level && term == Term::kOther)
      return Fail("a typed node " + element.name.name + " stands at the top level");
    Frame frame{Kind::kNode};
    frame.top_level = top_level;
    frame.node = node;
    frame.resource_value = resource;
    frame.names = std::make_unique<ChildNames>();
    bool identified = false;
    for (const XmlAttribute& attribute : element.attributes) {
      switch (TermOf(attribute.name.name)) {
        case Term::kId:
        case Term::kNodeId:
        case Term::kAbout:
          if (identified)
            return Fail(
                "a description has more than one of rdf:about, rdf:ID and "
                "rdf:nodeID");
          identified = true;
          // Abouts of "", "x", "" and "x" agree and give "x"; a further "y" fails. An rdf:about on
          // a nested description is accepted but not kept.
          if (top_level && attribute.name.name == "rdf:about") {
            if (tree_->about.empty()) {
              tree_->about = attribute.value;
            } else if (!attribute.value.empty() && attribute.value != tree_->about) {
              return Fail("its descriptions are about different resources");
            }
          }
          break;
        case Term::kOther:
          // An ordinary attribute is shorthand for a simple property or field. On an array element
          // it fails in Child, because an array takes no named children.
          if (Child(node, attribute.name, attribute.value, top_level, frame.names.get()) == nullptr)
            return;
          break;
        default:
          return Fail("a description has the attribute " + attribute.name.name);
      }
    }
    // Pushed last, as a failure among the attributes has emptied the stack and nothing may be put
    // on it afterwards.
    frames_.push_back(std::move(frame));
  }

  void PropertyElement(const XmlElement& element, XmpNode* parent, bool top_level,
                       ChildNames* names) {
    if (!IsPropertyElementName(TermOf(element.name.name)))
      return Fail(element.name.name + " stands where a property was expected");
    // The other forms allow at most xml:lang, rdf:ID and one attribute that tells the form, so
    // four or more can only be a property given by its attributes.
    if (element.attributes.size() > 3) return EmptyProperty(element, parent, top_level, names);
    const XmlAttribute* telling = nullptr;
    for (const XmlAttribute& attribute : element.attributes) {
      // The first attribute that is neither of these two decides the form; the method chosen then
      // checks the others.
      if (attribute.name.name != "xml:lang" && attribute.name.name != "rdf:ID") {
        telling = &attribute;
        break;
      }
    }
    if (telling == nullptr) return UndecidedProperty(element, parent, top_level, names);
    if (telling->name.name == "rdf:datatype")
      return LiteralProperty(element, parent, top_level, names);
    if (telling->name.name != "rdf:parseType")
      return EmptyProperty(element, parent, top_level, names);
    if (telling->value == "Resource") return FieldsProperty(element, parent, top_level, names);
    // "Resource" is the one parse type read, so "Literal", "Collection" or any other value fails
    // the whole root.
    return Fail("the property " + element.name.name + " has rdf:parseType=\"" + telling->value +
                "\"");
  }

  // A property with only xml:lang and rdf:ID: what follows tells a literal
  // from a resource.
  void UndecidedProperty(const XmlElement& element, XmpNode* parent, bool top_level,
                         ChildNames* names) {
    Frame frame{Kind::kUndecided};
    if (top_level && element.name.name == "iX:changes") {
      // No node is made yet, so dropping the property later leaves no trace in the tree, not even
      // an empty schema.
      frame.changes_pending = true;
      frame.changes_name = element.name;
      for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.name.name == "xml:lang") {
          frame.has_changes_language = true;
          frame.changes_language = attribute.value;
        }
      }
      frames_.push_back(std::move(frame));
      return;
    }
    XmpNode* node = Child(parent, element.name, std::string(), top_level, names);
    if (node == nullptr) return;
    for (const XmlAttribute& attribute : element.attributes) {
      // rdf:ID is accepted and not kept.
      if (attribute.name.name == "xml:lang" && !Qualifier(node, attribute)) return;
    }
    frame.node = node;
    frames_.push_back(std::move(frame));
  }

  // The first element in a property with only xml:lang and rdf:ID: the
  // node element of a resource property, an array or a struct.
  void ResourceValue(const XmlElement& element) {
    Frame& top = frames_.back();
    if (top.changes_pending) {
      // Old writers' change history: dropped with everything in it.
      top.changes_pending = false;
      // Changes top before the push, which may move the frames and leave the reference dangling.
      top.kind = Kind::kSkipped;
      frames_.push_back(Frame(Kind::kSkipped));
      return;
    }
    if (!top.text_only_whitespace) return Fail("a property holds both text and an element");
    top.text.clear();
    // Once the inner element has ended this frame is on top again, and its new kind refuses a
    // second element or text.
    top.kind = Kind::kResourceDone;
    XmpNode* compound = top.node;
    const std::string& name = element.name.name;
    if (name == "rdf:Bag") {
      compound->flags |= kXmpArray;
    } else if (name == "rdf:Seq") {
      compound->flags |= kXmpArray | kXmpOrdered;
    } else if (name == "rdf:Alt") {
      // An alternative carries the ordered and array flags as well, so a test for kXmpArray covers
      // all three containers.
      compound->flags |= kXmpArray | kXmpOrdered | kXmpAlternate;
    } else {
      compound->flags |= kXmpStruct;
      // Any other element name is a typed node: a struct whose type is kept as an rdf:type
      // qualifier.
      if (name != "rdf:Description") {
        const size_t colon = name.find(':');
        if (colon == std::string::npos) return Fail("the element " + name + " is in no namespace");
        std::string type(element.name.ns);
        type.append(name, colon);
        compound->AddQualifier("rdf:type", tree_->Intern(kRdfNamespace), std::move(type));
      }
    }
    NodeElement(element, compound, false, true);
  }

  // Reads a property with rdf:datatype, whose value is accepted but not kept. The text arrives
  // later and End stores it.
  void LiteralProperty(const XmlElement& element, XmpNode* parent, bool top_level,
                       ChildNames* names) {
    XmpNode* node = Child(parent, element.name, std::string(), top_level, names);
    if (node == nullptr) return;
    for (const XmlAttribute& attribute : element.attributes) {
      if (attribute.name.name == "xml:lang") {
        if (!Qualifier(node, attribute)) return;
      } else if (attribute.name.name != "rdf:ID" && attribute.name.name != "rdf:datatype") {
        return Fail("the literal property " + element.name.name + " has the attribute " +
                    attribute.name.name);
      }
    }
    Frame frame{Kind::kLiteral};
    frame.node = node;
    frames_.push_back(std::move(frame));
  }

  void FieldsProperty(const XmlElement& element, XmpNode* parent, bool top_level,
                      ChildNames* names) {
    XmpNode* node = Child(parent, element.name, std::string(), top_level, names);
    if (node == nullptr) return;
    // Set before any field arrives, as Child refuses a named field under a node without it.
    node->flags |= kXmpStruct;
    for (const XmlAttribute& attribute : element.attributes) {
      if (attribute.name.name == "xml:lang") {
        if (!Qualifier(node, attribute)) return;
      } else if (attribute.name.name != "rdf:parseType" && attribute.name.name != "rdf:ID") {
        return Fail("the property " + element.name.name + " has the attribute " +
                    attribute.name.name + " beside rdf:parseType");
      }
    }
    Frame frame{Kind::kFields};
    frame.node = node;
    frame.names = std::make_unique<ChildNames>();
    frames_.push_back(std::move(frame));
  }

  // Goes over the attributes twice: first to refuse bad combinations and settle the form, then,
  // with the node made, to store them. With rdf:value or rdf:resource the property is simple and
  // other attributes become its qualifiers. Without either, a:x="1" and a:y="2" make a struct of
  // two fields. With nothing but xml:lang, rdf:ID or rdf:nodeID it is an empty simple value.
  void EmptyProperty(const XmlElement& element, XmpNode* parent, bool top_level,
                     ChildNames* names) {
    bool fields = false;
    bool resource = false;
    bool node_id = false;
    bool value = false;
    const XmlAttribute* value_attribute = nullptr;
    for (const XmlAttribute& attribute : element.attributes) {
      switch (TermOf(attribute.name.name)) {
        case Term::kId:
          break;
        case Term::kResource:
          // Tested here and at rdf:nodeID, so that the pair is refused in either order.
          if (node_id) return Fail("a property has both rdf:resource and rdf:nodeID");
          if (value) return Fail("a property has both rdf:value and rdf:resource");
          resource = true;
          value_attribute = &attribute;
          break;
        case Term::kNodeId:
          if (resource) return Fail("a property has both rdf:resource and rdf:nodeID");
          node_id = true;
          break;
        case Term::kOther:
          // TermOf has no term for rdf:value, so it is known by its name.
          if (attribute.name.name == "rdf:value") {
            if (resource) return Fail("a property has both rdf:value and rdf:resource");
            value = true;
            value_attribute = &attribute;
          } else if (attribute.name.name != "xml:lang") {
            fields = true;
          }
          break;
        default:
          return Fail("the property " + element.name.name + " has the attribute " +
                      attribute.name.name);
      }
    }
    XmpNode* node = Child(parent, element.name, std::string(), top_level, names);
    if (node == nullptr) return;
    bool is_struct = false;
    if (value || resource) {
      node->value = value_attribute->value;
      // Marks the value as a URI, so it can later be told from one given by rdf:value.
      if (!value) node->flags |= kXmpUri;
    } else if (fields) {
      node->flags |= kXmpStruct;
      is_struct = true;
    }
    // Local, because the element takes no content and so gains no fields after this loop.
    ChildNames field_names;
    for (const XmlAttribute& attribute : element.attributes) {
      // Compared by address: the attribute that became the value must not turn into a qualifier
      // too.
      if (&attribute == value_attribute) continue;
      switch (TermOf(attribute.name.name)) {
        case Term::kId:
        case Term::kNodeId:
          break;
        case Term::kResource:
          if (!Qualifier(node, attribute)) return;
          break;
        case Term::kOther:
          if (!is_struct || attribute.name.name == "xml:lang") {
            if (!Qualifier(node, attribute)) return;
          } else if (Child(node, attribute.name, attribute.value, false, &field_names) == nullptr) {
            return;
          }
          break;
        default:
          return Fail("the property " + element.name.name + " has the attribute " +
                      attribute.name.name);
      }
    }
    // The frame has no node, since End has nothing left to store for it.
    frames_.push_back(Frame(Kind::kEmpty));
  }

  // A struct holding rdf:value is a qualified value: rdf:value gives the
  // value (and its form), the other fields are its qualifiers.
  void FixQualifiedValue(XmpNode* parent) {
    // The caller has checked kXmpHasValueElement, so there is a first child and it is rdf:value.
    XmpNode value = std::move(parent->children.front());
    size_t from = 0;
    if ((value.flags & kXmpHasLang) != 0) {
      if ((parent->flags & kXmpHasLang) != 0)
        return Fail("a value has a language both on rdf:value and beside it");
      // AddQualifier keeps xml:lang first, so the front qualifier is the language, and it goes to
      // the front here as well.
      parent->qualifiers.insert(parent->qualifiers.begin(), std::move(value.qualifiers.front()));
      parent->flags |= kXmpHasLang;
      from = 1;
    }
    for (size_t i = from; i < value.qualifiers.size(); ++i) {
      // A qualifier on rdf:value may not share its name with a field beside it, since both end up
      // in the same list.
      if (parent->Child(value.qualifiers[i].name) != nullptr)
        return Fail("a value has the qualifier " + value.qualifiers[i].name + " twice");
      parent->qualifiers.push_back(std::move(value.qualifiers[i]));
    }
    // Starts behind rdf:value, which has been moved out.
    for (size_t i = 1; i < parent->children.size(); ++i) {
      XmpNode& field = parent->children[i];
      // xml:lang can be a field here: written on the node element, it went through Child like any
      // other attribute.
      const bool language = field.name == "xml:lang";
      field.flags |= kXmpIsQualifier;
      if (language) {
        if ((parent->flags & kXmpHasLang) != 0) return Fail("a value has two languages");
        parent->flags |= kXmpHasLang;
      } else if (field.name == "rdf:type") {
        parent->flags |= kXmpHasType;
      }
      if (!language || parent->qualifiers.empty()) {
        parent->qualifiers.push_back(std::move(field));
      } else {
        parent->qualifiers.insert(parent->qualifiers.begin(), std::move(field));
      }
    }
    if (!parent->qualifiers.empty()) parent->flags |= kXmpHasQualifiers;
    // The struct flags go before the value's own are added, because rdf:value may itself hold a
    // struct or an array. A struct of rdf:value "5" and a:unit "cm" ends as the simple value "5"
    // with the qualifier a:unit.
    parent->flags &= ~(kXmpStruct | kXmpHasValueElement);
    parent->flags |= value.flags;
    parent->value = std::move(value.value);
    // Comes last, as the loop above still reads the old children.
    parent->children = std::move(value.children);
  }

  // Not owned; the tree has to outlive this object.
  XmpTree* tree_;
  bool started_ = false;
  size_t depth_ = 0;
  // Empty as long as nothing has failed.
  std::string error_;
  std::vector<Frame> frames_;
  std::unordered_map<std::string, ChildNames> schema_names_;
};

// Where the rdf:RDF and x:xmpmeta elements lie, to choose among several.
struct Landmark {
  enum Kind { kMeta, kRdf, kOther } kind;
  size_t root = 0;  // for kRdf: which
  // Indexes into landmarks_ of the landmarks directly below this one, in document order.
  std::vector<size_t> inside;
};

class RdfReading : public XmlEvents {
 public:
  void StartElement(const XmlElement& element) override {
    // Runs before a new root is added, so that root gets its own start once, from the call below.
    // An rdf:RDF inside another is also an element to the outer one.
    for (size_t i : open_) roots_[i].root->Start(element);
    Landmark::Kind kind = Landmark::kOther;
    if (element.name.name == "rdf:RDF") {
      kind = Landmark::kRdf;
      roots_.push_back(Candidate{std::make_unique<XmpTree>(), nullptr});
      roots_.back().root = std::make_unique<RdfRoot>(roots_.back().tree.get());
      roots_.back().root->Start(element);
      open_.push_back(roots_.size() - 1);
    } else if (element.name.name == "x:xmpmeta" || element.name.name == "x:xapmeta") {
      kind = Landmark::kMeta;
    }
    path_.push_back(Open{kind, kind == Landmark::kRdf ? roots_.size() - 1 : 0, {}});
  }

  void EndElement() override {
    for (size_t i : open_) roots_[i].root->End();
    // A closed root leaves the list and gets no later events, but its tree stays in roots_ for the
    // choice.
    std::erase_if(open_, [&](size_t i) { return roots_[i].root->Closed(); });
    Open open = std::move(path_.back());
    path_.pop_back();
    // An ordinary element with no landmark inside can never affect the choice, so it is not
    // recorded.
    if (open.kind == Landmark::kOther && open.inside.empty()) return;
    landmarks_.push_back(Landmark{open.kind, open.root, std::move(open.inside)});
    (path_.empty() ? document_ : path_.back().inside).push_back(landmarks_.size() - 1);
  }

  void Text(std::string_view text) override {
    for (size_t i : open_) roots_[i].root->Text(text);
  }

  // The chosen rdf:RDF; -1 for none.
  long Chosen() const {
    if (roots_.empty()) return -1;
    // A single rdf:RDF is taken wherever it lies, with or without an x:xmpmeta around it.
    if (roots_.size() == 1) return 0;
    return Pick(document_);
  }

  struct Candidate {
    // Held by pointer, so the tree keeps its address for its RdfRoot when roots_ grows.
    std::unique_ptr<XmpTree> tree;
    std::unique_ptr<RdfRoot> root;
  };
  std::vector<Candidate> roots_;

 private:
  struct Open {
    Landmark::Kind kind;
    size_t root;
    std::vector<size_t> inside;
  };

  // The rdf:RDF in the first x:xmpmeta of a level, else the first rdf:RDF
  // of it, else the first found below it, in order.
  long Pick(const std::vector<size_t>& level) const {
    for (size_t i : level) {
      // The first x:xmpmeta settles the matter: if it holds no rdf:RDF the result is -1 and its
      // siblings are not tried.
      if (landmarks_[i].kind == Landmark::kMeta) return Pick(landmarks_[i].inside);
    }
    for (size_t i : level) {
      if (landmarks_[i].kind == Landmark::kRdf) return static_cast<long>(landmarks_[i].root);
    }
    for (size_t i : level) {
      const long found = Pick(landmarks_[i].inside);
      if (found >= 0) return found;
    }
    return -1;
  }

  std::vector<size_t> open_;
  // The elements open now, outermost first, each gathering the landmarks that ended inside it.
  std::vector<Open> path_;
  std::vector<Landmark> landmarks_;
  std::vector<size_t> document_;
};

}  // namespace

bool ReadXmpRdf(std::string_view packet, XmpTree* tree, std::string* reason) {
  XmpXmlReader reader;
  RdfReading reading;
  // On this failure the caller's tree is left as it was; the later failure leaves it empty.
  if (!reader.Read(packet, &reading, reason)) return false;
  *tree = XmpTree();
  const long chosen = reading.Chosen();
  // A packet without an rdf:RDF is no error: the result is true and a tree without schemas.
  if (chosen >= 0) {
    const RdfReading::Candidate& candidate = reading.roots_[static_cast<size_t>(chosen)];
    if (candidate.root->Failed()) {
      *reason = candidate.root->Error();
      return false;
    }
    *tree = std::move(*candidate.tree);
  }
  // Set after the chosen tree is moved in, since that move replaces every member, declared
  // included.
  tree->declared = reader.TakeDeclared();
  return true;
}

}  // namespace concord::store
