// SPDX-License-Identifier: MIT
#include "host/store/xmp_xml_reader.h"

#include <expat.h>
#include <sys/random.h>

#include <algorithm>
#include <memory>

#include "host/store/xmp_namespaces.h"

namespace concord::store {
namespace {

// expat gives a name in a namespace as "uri\nlocal": a local name never
// holds a line feed, so the last one splits it even from a URI that does.
constexpr char kSeparator = '\n';
constexpr std::string_view kDefaultPrefix = "_dflt_";
// Early writers of XMP in SWF files named Dublin Core wrongly.
constexpr std::string_view kOldDublinCore = "http://purl.org/dc/1.1/";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
// The text is handed to expat in pieces: expat copies what it is given into
// a buffer of its own, which then stays small.
constexpr size_t kPiece = size_t{256} << 10;

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// expat draws a new hash salt from the system for every parser, a system
// call for every file read; one drawn for the process keeps its tables as
// hard to flood. 0 (the draw failed) leaves expat to draw its own.
unsigned long ProcessHashSalt() {
  static const unsigned long salt = [] {
    unsigned long value = 0;
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) value = 0;
    return value;
  }();
  return salt;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

void NormalizeXmpLanguage(std::string* tag) {
  std::string& text = *tag;
  size_t at = 0;
  // The primary subtag.
  for (; at < text.size() && text[at] != '-'; ++at) {
    if (IsUpper(text[at])) text[at] = static_cast<char>(text[at] + 0x20);
  }
  // The second subtag: upper case when it is two letters long.
  if (at < text.size()) ++at;
  const size_t second = at;
  for (; at < text.size() && text[at] != '-'; ++at) {
    if (IsUpper(text[at])) text[at] = static_cast<char>(text[at] + 0x20);
  }
  if (at == second + 2) {
    for (size_t i = second; i < at; ++i) {
      if (IsLower(text[i])) text[i] = static_cast<char>(text[i] - 0x20);
    }
  }
  // The others.
  for (; at < text.size(); ++at) {
    if (IsUpper(text[at])) text[at] = static_cast<char>(text[at] + 0x20);
  }
}

struct XmlReading {
  XmlReading(XmpXmlReader* owner, XmlEvents* handler, XML_Parser expat)
      : reader(owner), events(handler), parser(expat) {}
  XmpXmlReader* reader;
  XmlEvents* events;
  XML_Parser parser;
  size_t depth = 0;
  std::string refusal;
  XmlElement element;

  void Refuse(std::string why) {
    if (refusal.empty()) refusal = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }

  void Name(const XML_Char* full, XmlName* out) const {
    const std::string_view text(full);
    const size_t separator = text.rfind(kSeparator);
    if (separator == std::string_view::npos) {
      out->name.assign(text);
      out->ns = {};
      return;
    }
    std::string_view uri = text.substr(0, separator);
    if (uri == kOldDublinCore) uri = kDublinCore;
    out->ns = uri;
    std::string_view prefix = reader->DeclaredPrefix(uri);
    if (prefix.empty()) prefix = "ns";  // cannot happen: expat checks every prefix is declared
    out->name.assign(prefix);
    out->name += ':';
    out->name.append(text.substr(separator + 1));
  }

  static void OnNamespace(void* data, const XML_Char* prefix, const XML_Char* uri) {
    auto* reading = static_cast<XmlReading*>(data);
    if (uri == nullptr || *uri == 0) return;  // xmlns="" binds nothing
    std::string_view name = uri;
    if (name == kOldDublinCore) name = kDublinCore;
    reading->reader->declared_[std::string(name)] =
        prefix != nullptr ? std::string(prefix) : std::string(kDefaultPrefix);
  }

  static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* reading = static_cast<XmlReading*>(data);
    if (++reading->depth > kMaxXmpXmlDepth) {
      reading->Refuse("its elements are nested more than " + std::to_string(kMaxXmpXmlDepth) +
                      " levels deep");
      return;
    }
    XmlElement& element = reading->element;
    reading->Name(name, &element.name);
    const bool description = element.name.name == "rdf:Description";
    size_t count = 0;
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) ++count;
    element.attributes.resize(count);
    for (size_t i = 0; i < count; ++i) {
      XmlAttribute& attribute = element.attributes[i];
      reading->Name(attributes[2 * i], &attribute.name);
      attribute.value.assign(attributes[2 * i + 1]);
      if (description && attribute.name.ns.empty() &&
          (attribute.name.name == "about" || attribute.name.name == "ID")) {
        attribute.name.name.insert(0, "rdf:");
        attribute.name.ns = kRdfNamespace;
      }
      if (attribute.name.name == "xml:lang") NormalizeXmpLanguage(&attribute.value);
    }
    reading->events->StartElement(element);
  }

  static void OnEnd(void* data, const XML_Char*) {
    auto* reading = static_cast<XmlReading*>(data);
    --reading->depth;
    reading->events->EndElement();
  }

  static void OnText(void* data, const XML_Char* text, int size) {
    auto* reading = static_cast<XmlReading*>(data);
    reading->events->Text(std::string_view(text, static_cast<size_t>(size)));
  }

  static void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<XmlReading*>(data)->Refuse(
        "it declares a document type, which an XMP packet may not have");
  }

  static void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<XmlReading*>(data)->Refuse("it declares an entity, which an XMP packet may not");
  }
};

std::string_view XmpXmlReader::DeclaredPrefix(std::string_view uri) const {
  const auto found = declared_.find(uri);
  if (found != declared_.end()) return found->second;
  if (uri == kXmlNamespace) return "xml";
  return {};
}

std::unordered_map<std::string, std::string> XmpXmlReader::TakeDeclared() {
  std::unordered_map<std::string, std::string> declared;
  for (auto& [uri, prefix] : declared_) declared.emplace(uri, std::move(prefix));
  declared_.clear();
  return declared;
}

bool XmpXmlReader::Read(std::string_view text, XmlEvents* events, std::string* reason) {
  declared_.clear();
  // Packets padded with NUL bytes are read without them.
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  const std::unique_ptr<XML_ParserStruct, ParserFree> parser(
      XML_ParserCreateNS(nullptr, kSeparator));
  if (parser == nullptr) {
    *reason = "out of memory";
    return false;
  }
  XML_SetHashSalt(parser.get(), ProcessHashSalt());
  XmlReading reading(this, events, parser.get());
  XML_SetUserData(parser.get(), &reading);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetStartDoctypeDeclHandler(parser.get(), &XmlReading::OnDoctype);
  XML_SetEntityDeclHandler(parser.get(), &XmlReading::OnEntity);
  XML_SetStartNamespaceDeclHandler(parser.get(), &XmlReading::OnNamespace);
  XML_SetElementHandler(parser.get(), &XmlReading::OnStart, &XmlReading::OnEnd);
  XML_SetCharacterDataHandler(parser.get(), &XmlReading::OnText);
  bool parsed = true;
  size_t at = 0;
  do {
    const size_t size = std::min(kPiece, text.size() - at);
    const bool last = at + size == text.size();
    parsed =
        XML_Parse(parser.get(), text.data() + at, static_cast<int>(size), last) == XML_STATUS_OK;
    at += size;
  } while (parsed && at < text.size());
  if (parsed && reading.refusal.empty()) return true;
  if (!reading.refusal.empty()) {
    *reason = reading.refusal;
  } else {
    *reason = std::string("it is not well-formed XML (") +
              XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")";
  }
  return false;
}

}  // namespace concord::store
