// SPDX-License-Identifier: MIT
#include "host/store/xmp_serialize.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "host/store/xmp_namespaces.h"

namespace concord::store {
namespace {

constexpr std::string_view kPacketHeader =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
constexpr std::string_view kPacketTrailer = "<?xpacket end=\"w\"?>";
constexpr std::string_view kMetaStart =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"concord\">";
constexpr std::string_view kMetaEnd = "</x:xmpmeta>";
constexpr std::string_view kRdfStart =
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
constexpr std::string_view kRdfEnd = "</rdf:RDF>";
// Bytes of white space left between the metadata and the trailer of a wrapped packet. Write counts
// the line breaks in it too.
constexpr size_t kPadding = 2048;
// Simple values longer than this are written as elements.
constexpr size_t kLongestAttribute = 4096;

// AttributeProperties and ElementProperties both split a parent's children by this test, so a
// property is written in one of the two passes and not in both. Array items are ruled out because
// they are written as rdf:li elements, and qualified values because an attribute has no place for
// a qualifier. A text of 4096 bytes still passes; one of 4097 becomes an element.
bool CanBeAttribute(const XmpNode& node) {
  return node.name != kXmpItemName && node.qualifiers.empty() && (node.flags & kXmpUri) == 0 &&
         (node.flags & kXmpComposite) == 0 && node.Text().size() <= kLongestAttribute;
}

// Qualifiers written as attributes of their property's element.
bool IsAttributeQualifier(const XmpNode& qualifier) { return qualifier.name == "xml:lang"; }

// Walks the tree once to declare namespaces and again to write values, appending to one string.
// Write picks the layout: CompactSchemas puts all schemas on one description, first as attributes
// and then as elements, while PrettySchema gives a schema its own description and leaves the rest
// to PrettyProperty. The compact path also falls back on PrettyProperty for values with qualifiers
// other than xml:lang. Tree and output are held by reference, so both must outlive the writer, and
// the output must not be a string of the tree, as Write clears it first.
class Writer {
 public:
  Writer(const XmpTree& tree, const XmpWriteLayout& layout, std::string* out)
      : tree_(tree), out_(*out), compact_(layout.compact) {
    if (!layout.formatting) {
      // A space and not nothing: the same string separates the attributes and namespace
      // declarations inside a tag, which would run together without it.
      newline_ = " ";
      indent_ = "";
    } else {
      newline_ = "\n";
      indent_ = layout.compact ? " " : "   ";
    }
  }

  // Fails only on a namespace conflict found by Declare. It then returns at once, leaving an
  // unfinished packet in the output, so the caller must look at the result before using the text.
  bool Write(const XmpWriteLayout& layout, std::string* reason) {
    out_.clear();
    out_.reserve(Estimate());
    if (layout.packet_wrapper) {
      out_ += kPacketHeader;
      out_ += newline_;
    }
    out_ += kMetaStart;
    out_ += newline_;
    Indent(1);
    out_ += kRdfStart;
    out_ += newline_;
    if (compact_) {
      if (!CompactSchemas(reason)) return false;
    } else if (tree_.schemas.empty()) {
      Indent(2);
      out_ += "<rdf:Description rdf:about=\"";
      Escaped(tree_.about, true);
      out_ += "\"/>";
      out_ += newline_;
    } else {
      for (const XmpNode& schema : tree_.schemas) {
        if (!PrettySchema(schema, reason)) return false;
      }
    }
    Indent(1);
    out_ += kRdfEnd;
    out_ += newline_;
    out_ += kMetaEnd;
    out_ += newline_;
    if (layout.packet_wrapper) {
      // Fills exactly kPadding bytes. With a one-byte line break a full line takes 101 bytes, so
      // 20 lines take 2020 of the 2048; the last 28 are 27 spaces and a line break.
      size_t padding = kPadding;
      const size_t line = 100 + newline_.size();
      for (; padding >= line; padding -= line) {
        out_.append(100, ' ');
        out_ += newline_;
      }
      out_.append(padding - newline_.size(), ' ');
      out_ += newline_;
      out_ += kPacketTrailer;
    }
    return true;
  }

 private:
  size_t Estimate() const {
    size_t size = 4096;
    for (const XmpNode& schema : tree_.schemas) size += Estimate(schema);
    return size;
  }
  // Counts the name twice, for the start and the end tag, with 48 bytes for punctuation and
  // indentation. The sum only sizes the reservation: a packet that outgrows it makes the string
  // reallocate, and the text stays the same.
  size_t Estimate(const XmpNode& node) const {
    size_t size = node.name.size() * 2 + node.Text().size() + 48;
    for (const XmpNode& child : node.children) size += Estimate(child);
    for (const XmpNode& qualifier : node.qualifiers) size += Estimate(qualifier);
    return size;
  }

  void Indent(size_t levels) {
    for (; levels > 0; --levels) out_ += indent_;
  }

  // Copies unescaped stretches in one go: run is the start of the text not yet copied. For "a<b"
  // the loop appends "a" and "&lt;" at index 1 and sets run to 2, and the append after the loop
  // adds "b". Tabs and line breaks become character references in elements as well, since a parser
  // would otherwise normalize them in attributes and turn a carriage return into a line feed.
  void Escaped(std::string_view text, bool attribute) {
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      std::string_view replacement;
      switch (c) {
        case '&':
          replacement = "&amp;";
          break;
        case '<':
          replacement = "&lt;";
          break;
        case '>':
          replacement = "&gt;";
          break;
        case '"':
          if (attribute) replacement = "&quot;";
          break;
        case '\t':
          replacement = "&#x9;";
          break;
        case '\n':
          replacement = "&#xA;";
          break;
        case '\r':
          replacement = "&#xD;";
          break;
        default:
          break;
      }
      if (replacement.empty()) continue;
      out_.append(text.substr(run, i - run));
      out_ += replacement;
      run = i + 1;
    }
    out_.append(text.substr(run));
  }

  // Declares the namespace of a name once; false when its prefix is
  // declared already for another namespace.
  bool Declare(const std::string& name, uint32_t ns, size_t indent, std::string* reason) {
    const std::string_view prefix = PrefixOfName(name);
    // The xml prefix is bound by XML itself, and rdf is declared on the rdf:RDF element around all
    // descriptions.
    if (prefix.empty() || prefix == "xml" || prefix == "rdf") return true;
    const std::string& uri = tree_.namespaces[ns];
    // A prefix seen before is fine as long as it stands for the same namespace; the map keeps the
    // first URI to compare with.
    const auto [at, made] = declared_.emplace(std::string(prefix), uri);
    if (!made) {
      if (at->second == uri) return true;
      *reason = "two namespaces, " + at->second + " and " + uri + ", would share the prefix " +
                std::string(prefix);
      return false;
    }
    out_ += newline_;
    Indent(indent);
    out_ += "xmlns:";
    out_ += prefix;
    out_ += "=\"";
    Escaped(uri, true);
    out_ += '"';
    return true;
  }

  // Must run while the description's start tag is still open, since it writes xmlns attributes
  // into it. It goes down through fields, array items and qualifiers, so that a prefix used at any
  // depth is declared before the first name that needs it.
  bool DeclareUsed(const XmpNode& node, size_t indent, std::string* reason) {
    if ((node.flags & kXmpStruct) != 0) {
      for (const XmpNode& field : node.children) {
        if (!Declare(field.name, field.ns, indent, reason)) return false;
      }
    }
    for (const XmpNode& child : node.children) {
      // Properties of a schema are declared here and fields of a structure above. Array items are
      // not declared, as they are written as rdf:li, but the walk still goes into them.
      if ((node.flags & kXmpSchema) != 0 && !Declare(child.name, child.ns, indent, reason))
        return false;
      if (!DeclareUsed(child, indent, reason)) return false;
    }
    for (const XmpNode& qualifier : node.qualifiers) {
      if (!Declare(qualifier.name, qualifier.ns, indent, reason)) return false;
      if (!DeclareUsed(qualifier, indent, reason)) return false;
    }
    return true;
  }

  // All schemas share one element, so declared_ is kept across them and a prefix may stand for one
  // namespace in the whole packet. The order is fixed by XML: declarations and attributes come
  // before the tag is closed, elements after it. A tree without schemas ends as an empty
  // description.
  bool CompactSchemas(std::string* reason) {
    Indent(2);
    out_ += "<rdf:Description rdf:about=\"";
    Escaped(tree_.about, true);
    out_ += '"';
    for (const XmpNode& schema : tree_.schemas) {
      if (!DeclareUsed(schema, 4, reason)) return false;
    }
    bool all_attributes = true;
    for (const XmpNode& schema : tree_.schemas) {
      // The call stands on the right of &=, so it runs for each schema even when an earlier one
      // had elements; a short-circuiting && would drop the attributes of the later schemas.
      all_attributes &= AttributeProperties(schema, 3);
    }
    if (all_attributes) {
      out_ += "/>";
      out_ += newline_;
      return true;
    }
    out_ += '>';
    out_ += newline_;
    for (const XmpNode& schema : tree_.schemas) ElementProperties(schema, 3);
    Indent(2);
    out_ += "</rdf:Description>";
    out_ += newline_;
    return true;
  }

  // Writes the children that fit in attributes into the open tag and skips the others. The result
  // is true when nothing was skipped, so that CompactSchemas can close the element without a body.
  bool AttributeProperties(const XmpNode& parent, size_t indent) {
    bool all = true;
    for (const XmpNode& property : parent.children) {
      if (!CanBeAttribute(property)) {
        all = false;
        continue;
      }
      out_ += newline_;
      Indent(indent);
      out_ += property.name;
      out_ += "=\"";
      Escaped(property.Text(), true);
      out_ += '"';
    }
    return all;
  }

  // Leaves the tag open, for the caller to add rdf:parseType or attributes and to close it.
  // general is set when some qualifier cannot be an attribute, in which case the value has to be
  // wrapped with rdf:value.
  void OpenTag(const XmpNode& node, std::string_view name, size_t indent, bool* general) {
    Indent(indent);
    out_ += '<';
    out_ += name;
    *general = false;
    for (const XmpNode& qualifier : node.qualifiers) {
      if (!IsAttributeQualifier(qualifier)) {
        *general = true;
        continue;
      }
      out_ += ' ';
      out_ += qualifier.name;
      out_ += "=\"";
      Escaped(qualifier.Text(), true);
      out_ += '"';
    }
  }

  void CloseTag(std::string_view name, size_t indent, bool indented) {
    if (indented) Indent(indent);
    out_ += "</";
    out_ += name;
    out_ += '>';
    out_ += newline_;
  }

  // The alternative is tested first because a language alternative carries the ordered flag as
  // well and would otherwise come out as rdf:Seq. An empty array closes itself here, which is why
  // ArrayEnd writes nothing for it.
  void ArrayStart(const XmpNode& array, size_t indent) {
    Indent(indent);
    out_ += (array.flags & kXmpAlternate) != 0 ? "<rdf:Alt"
            : (array.flags & kXmpOrdered) != 0 ? "<rdf:Seq"
                                               : "<rdf:Bag";
    out_ += array.children.empty() ? "/>" : ">";
    out_ += newline_;
  }

  void ArrayEnd(const XmpNode& array, size_t indent) {
    if (array.children.empty()) return;
    Indent(indent);
    out_ += (array.flags & kXmpAlternate) != 0 ? "</rdf:Alt>"
            : (array.flags & kXmpOrdered) != 0 ? "</rdf:Seq>"
                                               : "</rdf:Bag>";
    out_ += newline_;
  }

  static std::string_view ElementName(const XmpNode& node) {
    return node.name == kXmpItemName ? std::string_view("rdf:li") : std::string_view(node.name);
  }

  // Serves schemas, structures and arrays alike. Array items never pass CanBeAttribute, so none of
  // them is skipped, while properties already written as attributes are.
  void ElementProperties(const XmpNode& parent, size_t indent) {
    for (const XmpNode& property : parent.children) {
      if (CanBeAttribute(property)) continue;
      const std::string_view name = ElementName(property);
      bool general = false;
      OpenTag(property, name, indent, &general);
      bool end_tag = true;
      bool indented_end = true;
      if (general) {
        out_ += " rdf:parseType=\"Resource\">";
        out_ += newline_;
        // xml:lang is already on the outer tag, so the value goes into rdf:value without it and
        // only the remaining qualifiers follow as sibling elements.
        PrettyProperty(property, indent + 1, true);
        for (const XmpNode& qualifier : property.qualifiers) {
          if (!IsAttributeQualifier(qualifier)) PrettyProperty(qualifier, indent + 1, false);
        }
      } else if ((property.flags & kXmpArray) != 0) {
        out_ += '>';
        out_ += newline_;
        ArrayStart(property, indent + 1);
        ElementProperties(property, indent + 2);
        ArrayEnd(property, indent + 1);
      } else if ((property.flags & kXmpStruct) != 0) {
        end_tag = CompactStruct(property, indent);
      } else if (property.Text().empty()) {
        out_ += "/>";
        out_ += newline_;
        end_tag = false;
      } else {
        out_ += '>';
        Escaped(property.Text(), false);
        // The end tag must follow the text directly, since indentation before it would be read as
        // part of the value.
        indented_end = false;
      }
      if (end_tag) CloseTag(name, indent, indented_end);
    }
  }

  // Continues the tag that OpenTag left open and picks the shortest form its fields allow. The
  // result tells the caller whether an end tag is still due: false when the element closed itself.
  bool CompactStruct(const XmpNode& node, size_t indent) {
    bool attributes = false;
    bool elements = false;
    for (const XmpNode& field : node.children) {
      (CanBeAttribute(field) ? attributes : elements) = true;
    }
    // rdf:parseType is what tells an empty structure from an empty text, which is written as a
    // bare empty element.
    if (node.children.empty()) {
      out_ += " rdf:parseType=\"Resource\"/>";
      out_ += newline_;
      return false;
    }
    if (!elements) {
      AttributeProperties(node, indent + 1);
      out_ += "/>";
      out_ += newline_;
      return false;
    }
    if (!attributes) {
      out_ += " rdf:parseType=\"Resource\">";
      out_ += newline_;
      ElementProperties(node, indent + 1);
      return true;
    }
    // Fields of both kinds need an inner rdf:Description: RDF does not allow
    // rdf:parseType="Resource" next to property attributes, so the attributes go on the inner
    // element and the other fields into its body.
    out_ += '>';
    out_ += newline_;
    Indent(indent + 1);
    out_ += "<rdf:Description";
    AttributeProperties(node, indent + 2);
    out_ += '>';
    out_ += newline_;
    ElementProperties(node, indent + 1);
    Indent(indent + 1);
    out_ += "</rdf:Description>";
    out_ += newline_;
    return true;
  }

  bool PrettySchema(const XmpNode& schema, std::string* reason) {
    // Each schema has its own description element, and a declaration ends with its element.
    // Without the reset, a prefix used by two schemas would be declared on the first alone.
    declared_.clear();
    Indent(2);
    out_ += "<rdf:Description rdf:about=\"";
    Escaped(tree_.about, true);
    out_ += '"';
    if (!DeclareUsed(schema, 4, reason)) return false;
    out_ += '>';
    out_ += newline_;
    for (const XmpNode& property : schema.children) PrettyProperty(property, 3, false);
    Indent(2);
    out_ += "</rdf:Description>";
    out_ += newline_;
    return true;
  }

  // A property as an element; as_value writes a qualified value's own
  // value, as rdf:value.
  void PrettyProperty(const XmpNode& node, size_t indent, bool as_value) {
    const std::string_view name = as_value ? std::string_view("rdf:value") : ElementName(node);
    Indent(indent);
    out_ += '<';
    out_ += name;
    bool general = false;
    for (const XmpNode& qualifier : node.qualifiers) {
      if (!IsAttributeQualifier(qualifier)) {
        general = true;
      } else if (!as_value) {
        // With as_value the language is left out, as the element around rdf:value carries it
        // already.
        out_ += ' ';
        out_ += qualifier.name;
        out_ += "=\"";
        Escaped(qualifier.Text(), true);
        out_ += '"';
      }
    }
    bool end_tag = true;
    bool indented_end = true;
    // The inner call passes as_value, which keeps it out of this branch, so the value is wrapped
    // once and the recursion ends.
    if (general && !as_value) {
      out_ += " rdf:parseType=\"Resource\">";
      out_ += newline_;
      PrettyProperty(node, indent + 1, true);
      for (const XmpNode& qualifier : node.qualifiers) {
        if (!IsAttributeQualifier(qualifier)) PrettyProperty(qualifier, indent + 1, false);
      }
    } else if ((node.flags & kXmpArray) != 0) {
      out_ += '>';
      out_ += newline_;
      ArrayStart(node, indent + 1);
      for (const XmpNode& item : node.children) PrettyProperty(item, indent + 2, false);
      ArrayEnd(node, indent + 1);
    } else if ((node.flags & kXmpStruct) != 0) {
      if (node.children.empty()) {
        out_ += " rdf:parseType=\"Resource\"/>";
        out_ += newline_;
        end_tag = false;
      } else {
        out_ += " rdf:parseType=\"Resource\">";
        out_ += newline_;
        for (const XmpNode& field : node.children) PrettyProperty(field, indent + 1, false);
      }
    } else if (node.Text().empty()) {
      out_ += "/>";
      out_ += newline_;
      end_tag = false;
    } else {
      out_ += '>';
      Escaped(node.Text(), false);
      indented_end = false;
    }
    if (end_tag) CloseTag(name, indent, indented_end);
  }

  const XmpTree& tree_;
  std::string& out_;
  bool compact_;
  std::string_view newline_;
  std::string_view indent_;
  // Prefix to namespace URI, for the description element being written.
  std::unordered_map<std::string, std::string> declared_;
};

}  // namespace

bool SerializeXmpTree(const XmpTree& tree, const XmpWriteLayout& layout, std::string* packet,
                      std::string* reason) {
  Writer writer(tree, layout, packet);
  return writer.Write(layout, reason);
}

}  // namespace concord::store
