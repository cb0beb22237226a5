// SPDX-License-Identifier: MIT
// The XML of an XMP packet, read with expat and handed on element by
// element, safely: a document type declaration (and with it any entity) is
// refused before anything is expanded or fetched, no outside file is ever
// read, and elements nested deeper than kMaxXmpXmlDepth are refused. The
// text is UTF-8, UTF-16 or a declared ISO-8859-1 or US-ASCII; anything it
// delivers is UTF-8.
//
// Names are given as "prefix:local", the prefix being the one the packet
// last declared for the name's namespace ("_dflt_" for the default one), so
// that a namespace has one prefix whatever the element that declared it: a
// packet's rdf:RDF is recognised by its "rdf" prefix, as other readers of
// XMP recognise it. An unprefixed "about" or "ID" on rdf:Description is
// read as rdf:about or rdf:ID, and every xml:lang value is normalised
// ("en-us" to "en-US").
#ifndef CONCORD_HOST_STORE_XMP_XML_READER_H_
#define CONCORD_HOST_STORE_XMP_XML_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace concord::store {

// The deepest nesting of elements a packet may have. Other XMP readers
// stop at about this depth; real packets use a dozen levels at most.
inline constexpr size_t kMaxXmpXmlDepth = 1001;

struct XmlName {
  std::string name;  // "prefix:local", or "local" outside any namespace
  std::string_view ns;
};

struct XmlAttribute {
  XmlName name;
  std::string value;
};

struct XmlElement {
  XmlName name;
  std::vector<XmlAttribute> attributes;
};

class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  virtual void StartElement(const XmlElement& element) = 0;
  virtual void EndElement() = 0;
  virtual void Text(std::string_view text) = 0;
};

// Normalises a language tag the way XMP readers compare them: the first
// subtag in lower case, a second subtag of two letters in upper case, the
// rest in lower case ("EN-us" to "en-US", "zh-Hant-TW" to "zh-hant-tw").
void NormalizeXmpLanguage(std::string* tag);

class XmpXmlReader {
 public:
  // Reads text (trailing NUL bytes aside) and hands every element to
  // events; false, with the reason, for text that is not well-formed XML
  // or is refused.
  bool Read(std::string_view text, XmlEvents* events, std::string* reason);

  // The prefix the packet last declared for uri; empty if none.
  std::string_view DeclaredPrefix(std::string_view uri) const;
  // The prefix of every namespace the packet declared, for keeping.
  std::unordered_map<std::string, std::string> TakeDeclared();

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  friend struct XmlReading;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> declared_;
};

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_XML_READER_H_
