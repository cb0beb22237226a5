// SPDX-License-Identifier: MIT
#include "xmp_test_packets.h"

#include <initializer_list>
#include <random>
#include <set>
#include <sstream>

#include "host/store/xmp_decode.h"

namespace xmp_test {
namespace {

// Description pastes this list into each start tag it writes, so a body may use these prefixes
// without declaring them; t and u are bound to test namespaces. The text begins with a space
// because it follows the closing quote of rdf:about directly. A prefix outside the list has to
// bring its own declaration through the attributes argument, as iX does in the
// ChangeHistoryDropped shape.
const char kNamespaces[] =
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
    " xmlns:t=\"http://test.example/t/\" xmlns:u=\"http://test.example/u/\""
    " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\""
    " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
    " xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\""
    " xmlns:Iptc4xmpExt=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\""
    " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
    " xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\""
    " xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\""
    " xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\"";

// Kept out of kNamespaces because the rdf prefix is declared on the enclosing rdf:RDF element, not
// on the description. Shapes that write their own rdf:RDF use it too, one of them under the prefix
// r.
const char kRdf[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Puts the content inside x:xmpmeta and rdf:RDF, with rdf bound for everything within. The content
// goes in as raw text, neither escaped nor checked, which is what lets the malformed shapes reach
// a decoder unchanged.
std::string Meta(const std::string& rdf_content) {
  return std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"") + kRdf + "\">" +
         rdf_content + "</rdf:RDF></x:xmpmeta>";
}

// The attributes are appended right after the namespace declarations, so a non-empty value must
// begin with a space, as in " xmp:Rating=\"2\"". Body and about are raw markup too: a special
// character in them has to be escaped by the caller unless the shape wants it broken.
std::string Description(const std::string& body, const std::string& attributes = "",
                        const std::string& about = "") {
  return "<rdf:Description rdf:about=\"" + about + "\"" + kNamespaces + attributes + ">" + body +
         "</rdf:Description>";
}

// A packet of one description.
std::string D(const std::string& body, const std::string& attributes = "") {
  // The rdf:about is left empty here; a shape that needs a named instance calls Meta and
  // Description itself.
  return Meta(Description(body, attributes));
}

// Nests structs: Nested(2) gives t:S in t:S with t:L at the bottom. With x:xmpmeta, rdf:RDF and
// rdf:Description above and t:L below, the elements go levels + 4 deep, so the shape with 500
// reaches 504 and the one with 1000 reaches 1004. Closing tags come from a second loop of the same
// length, which keeps the text balanced at any depth.
std::string Nested(int levels) {
  std::string body;
  for (int i = 0; i < levels; ++i) body += "<t:S rdf:parseType=\"Resource\">";
  body += "<t:L>x</t:L>";
  for (int i = 0; i < levels; ++i) body += "</t:S>";
  return D(body);
}

// Adds depth outside the RDF instead of inside it, with elements that mean nothing to XMP. Around
// Plain, which is 4 elements deep, 998 levels make 1002, so the depth is exceeded although the
// metadata itself is shallow.
std::string InElements(int levels, const std::string& inside) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<a>";
  text += inside;
  for (int i = 0; i < levels; ++i) text += "</a>";
  return text;
}

// The begin attribute holds the three UTF-8 bytes of a byte order mark. The array works with +
// only when the other operand is a std::string, so an expression that goes on with a literal has
// to convert it first, as PhotoshopStyle does.
const char kWrapperStart[] = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
// Shapes put padding before this and sometimes bytes after it: NULs in TrailingNuls, which is
// among the readable packets, and text in JunkAfterTheWrapper, which is among the refused ones.
const char kWrapperEnd[] = "<?xpacket end=\"w\"?>";

// The smallest ordinary packet, one property with one value. Shapes about the surroundings of a
// packet build on it, so that a different result can only come from what they put around it.
std::string Plain() { return D("<t:A>1</t:A>"); }

// ASCII text as UTF-16, big-endian.
std::string Utf16(const std::string& text) {
  // Each character becomes a zero byte and then itself, so A is written as 00 41. That holds for
  // ASCII only: the two UTF-8 bytes of an accented letter would turn into two separate UTF-16
  // characters. No byte order mark is written; a decoder has to recognise the encoding from the
  // zero bytes.
  std::string wide;
  for (char c : text) {
    wide += '\0';
    wide += c;
  }
  // The result is full of NUL bytes and twice as long as the input, so it must be passed on as a
  // std::string; a conversion through a C string would end it at the first byte.
  return wide;
}

// A Lightroom sidecar: compact attributes, crs settings, a keyword list,
// hierarchical subjects and a history of steps.
std::string LightroomStyle() {
  // Written out in full instead of through Meta, because it needs prefixes kNamespaces does not
  // have (aux, crs, lr) and the line breaks between attributes. The history items are empty rdf:li
  // elements whose fields are all attributes, the short form of a struct. The 2000 spaces before
  // the trailer stand for the padding writers leave so that a packet can grow in place.
  return std::string("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n") +
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 7.0-c000\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\"\n"
         "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
         "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
         "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
         "    xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"\n"
         "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
         "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n"
         "    xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"\n"
         "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
         "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
         "    xmlns:lr=\"http://ns.adobe.com/lightroom/1.0/\"\n"
         "   xmp:ModifyDate=\"2024-06-12T18:00:00+02:00\"\n"
         "   xmp:CreatorTool=\"Adobe Photoshop Lightroom Classic 13.0\"\n"
         "   xmp:Rating=\"4\"\n"
         "   tiff:Make=\"Canon\"\n"
         "   tiff:Orientation=\"1\"\n"
         "   exif:ExposureTime=\"1/250\"\n"
         "   exif:FNumber=\"28/10\"\n"
         "   exif:DateTimeOriginal=\"2024-06-12T09:30:15.42+02:00\"\n"
         "   aux:LensModel=\"EF24-70mm f/2.8L II USM\"\n"
         "   photoshop:DateCreated=\"2024-06-12T09:30:15.42+02:00\"\n"
         "   xmpMM:DocumentID=\"xmp.did:2a1bd0f3-5c5e-4e43-9f4c-1a0c7c3c1a7e\"\n"
         "   xmpMM:InstanceID=\"xmp.iid:2a1bd0f3-5c5e-4e43-9f4c-1a0c7c3c1a7e\"\n"
         "   crs:Version=\"16.0\"\n"
         "   crs:WhiteBalance=\"As Shot\"\n"
         "   crs:Exposure2012=\"+0.35\"\n"
         "   crs:HasCrop=\"False\">\n"
         "   <xmpMM:History>\n"
         "    <rdf:Seq>\n"
         "     <rdf:li\n"
         "      stEvt:action=\"derived\"\n"
         "      stEvt:parameters=\"converted from image/x-canon-cr2 to image/jpeg\"/>\n"
         "     <rdf:li\n"
         "      stEvt:action=\"saved\"\n"
         "      stEvt:instanceID=\"xmp.iid:2a1bd0f3\"\n"
         "      stEvt:when=\"2024-06-12T18:00:00+02:00\"\n"
         "      stEvt:softwareAgent=\"Adobe Photoshop Lightroom Classic 13.0 (Macintosh)\"\n"
         "      stEvt:changed=\"/\"/>\n"
         "    </rdf:Seq>\n"
         "   </xmpMM:History>\n"
         "   <dc:subject>\n"
         "    <rdf:Bag>\n"
         "     <rdf:li>market</rdf:li>\n"
         "     <rdf:li>Lyon</rdf:li>\n"
         "    </rdf:Bag>\n"
         "   </dc:subject>\n"
         "   <lr:hierarchicalSubject>\n"
         "    <rdf:Bag>\n"
         "     <rdf:li>places|France|Lyon</rdf:li>\n"
         "    </rdf:Bag>\n"
         "   </lr:hierarchicalSubject>\n"
         "   <crs:ToneCurvePV2012>\n"
         "    <rdf:Seq>\n"
         "     <rdf:li>0, 0</rdf:li>\n"
         "     <rdf:li>255, 255</rdf:li>\n"
         "    </rdf:Seq>\n"
         "   </crs:ToneCurvePV2012>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n" +
         std::string(2000, ' ') + "\n<?xpacket end=\"w\"?>";
}

// Photoshop's layout: one description per namespace, elements throughout,
// an instance named by rdf:about, IPTC contact details in a struct.
std::string PhotoshopStyle() {
  // The same instance name goes on each of the four descriptions. They have to agree: the
  // DifferentAbouts shape, whose two descriptions carry different names, stands among those no
  // reader accepts.
  const std::string about = "uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b";
  // Ends inside the start tag, after a line break and indentation, so each use continues with its
  // own xmlns declarations and closes the tag itself.
  const std::string open = "<rdf:Description rdf:about=\"" + about + "\"\n    ";
  // Most lines end in CR LF while the shared opening uses a bare LF, so the packet mixes both; an
  // XML parser turns each into a single LF. The prefix xapMM is bound to the namespace that
  // kNamespaces calls xmpMM, so a reader must go by the namespace and not by the prefix. The
  // conversion to std::string is needed because the next operand is a literal.
  return std::string(kWrapperStart) +
         "\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"3.1.1-111\">\r\n"
         "   <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\r\n" +
         open +
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\r\n"
         "         <dc:format>image/jpeg</dc:format>\r\n"
         "         <dc:creator><rdf:Seq><rdf:li>Ann Example</rdf:li></rdf:Seq></dc:creator>\r\n"
         "         <dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">\xC2\xA9 2006 Ann</rdf:li>"
         "</rdf:Alt></dc:rights>\r\n"
         "      </rdf:Description>\r\n" +
         open +
         "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\r\n"
         "         <photoshop:ColorMode>3</photoshop:ColorMode>\r\n"
         "         <photoshop:City>Lyon</photoshop:City>\r\n"
         "      </rdf:Description>\r\n" +
         open +
         "xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\">\r\n"
         "         <Iptc4xmpCore:CreatorContactInfo rdf:parseType=\"Resource\">\r\n"
         "            <Iptc4xmpCore:CiAdrCity>Lyon</Iptc4xmpCore:CiAdrCity>\r\n"
         "            <Iptc4xmpCore:CiEmailWork>ann@example.com</Iptc4xmpCore:CiEmailWork>\r\n"
         "         </Iptc4xmpCore:CreatorContactInfo>\r\n"
         "         <Iptc4xmpCore:Location>Quai Saint-Antoine</Iptc4xmpCore:Location>\r\n"
         "      </rdf:Description>\r\n" +
         open +
         "xmlns:xapMM=\"http://ns.adobe.com/xap/1.0/mm/\"\r\n"
         "    xmlns:stRef=\"http://ns.adobe.com/xap/1.0/sType/ResourceRef#\">\r\n"
         "         <xapMM:DocumentID>adobe:docid:photoshop:faf5bdd4</xapMM:DocumentID>\r\n"
         "         <xapMM:DerivedFrom rdf:parseType=\"Resource\">\r\n"
         "            <stRef:instanceID>uuid:2F2C3E1B</stRef:instanceID>\r\n"
         "         </xapMM:DerivedFrom>\r\n"
         "      </rdf:Description>\r\n"
         "   </rdf:RDF>\r\n"
         "</x:xmpmeta>\r\n" +
         std::string(1000, ' ') + kWrapperEnd;
}

// ExifTool's layout: single quotes, a blank line between descriptions,
// structs as parseType='Resource'.
std::string ExifToolStyle() {
  // Attributes in single quotes are as valid in XML as those in double quotes, and this packet
  // covers a reader's handling of them through all its levels. It also covers structs within
  // structs inside an array (the region list), an escaped ampersand in an array item, and a
  // language alternative with a second language.
  return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='Image::ExifTool 12.57'>\n"
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n\n"
         " <rdf:Description rdf:about=''\n"
         "  xmlns:Iptc4xmpExt='http://iptc.org/std/Iptc4xmpExt/2008-02-29/'>\n"
         "  <Iptc4xmpExt:LocationShown>\n   <rdf:Bag>\n"
         "    <rdf:li rdf:parseType='Resource'>\n"
         "     <Iptc4xmpExt:City>Paris</Iptc4xmpExt:City>\n"
         "     <Iptc4xmpExt:CountryCode>FR</Iptc4xmpExt:CountryCode>\n"
         "    </rdf:li>\n   </rdf:Bag>\n  </Iptc4xmpExt:LocationShown>\n"
         " </rdf:Description>\n\n"
         " <rdf:Description rdf:about=''\n"
         "  xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
         "  <dc:creator>\n   <rdf:Seq>\n    <rdf:li>A &amp; B</rdf:li>\n   </rdf:Seq>\n"
         "  </dc:creator>\n"
         "  <dc:title>\n   <rdf:Alt>\n    <rdf:li xml:lang='x-default'>T</rdf:li>\n"
         "    <rdf:li xml:lang='de'>D</rdf:li>\n   </rdf:Alt>\n  </dc:title>\n"
         " </rdf:Description>\n\n"
         " <rdf:Description rdf:about=''\n"
         "  xmlns:mwg-rs='http://www.metadataworkinggroup.com/schemas/regions/'\n"
         "  xmlns:stArea='http://ns.adobe.com/xmp/sType/Area#'\n"
         "  xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'>\n"
         "  <mwg-rs:Regions rdf:parseType='Resource'>\n"
         "   <mwg-rs:AppliedToDimensions rdf:parseType='Resource'>\n"
         "    <stDim:h>20</stDim:h>\n    <stDim:unit>pixel</stDim:unit>\n"
         "    <stDim:w>10</stDim:w>\n   </mwg-rs:AppliedToDimensions>\n"
         "   <mwg-rs:RegionList>\n    <rdf:Bag>\n     <rdf:li rdf:parseType='Resource'>\n"
         "      <mwg-rs:Area rdf:parseType='Resource'>\n       <stArea:h>0.1</stArea:h>\n"
         "       <stArea:x>0.5</stArea:x>\n      </mwg-rs:Area>\n"
         "      <mwg-rs:Name>Ann</mwg-rs:Name>\n     </rdf:li>\n    </rdf:Bag>\n"
         "   </mwg-rs:RegionList>\n  </mwg-rs:Regions>\n"
         " </rdf:Description>\n"
         "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
}

// What a camera-raw sidecar often is: an XML declaration, no wrapper.
std::string SidecarStyle() {
  // The declaration must be the very first bytes of the text; XmlDeclarationNotFirst puts two
  // spaces before one and is listed with the refused packets. The two values given as attributes
  // begin with the space Description needs.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
         Meta(Description("<dc:subject><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></dc:subject>",
                          " photoshop:SidecarForExtension=\"NEF\" xmp:Rating=\"2\"")) +
         "\n";
}

// One reference to e9 stands for ten of e8, and so on down to e0, whose text has 12 characters.
// Full expansion would give 12 times 10 to the 9th, or 12,000,000,000 characters, from a packet of
// a few kilobytes, so a decoder has to refuse it before expanding.
std::string EntityBomb() { return EntityBombPrologue() + D("<t:A>&e9;</t:A>"); }

// Builds the whole table in one go: a name, the packet and a third string for each shape. Where
// that third string holds text, it is in the format DescribeXmp writes, tabs and final line end
// included, so a change to that format has to be made in those entries as well.
std::vector<NamedPacket> MakeShapes() {
  // An rdf:RDF element with no x:xmpmeta around it, for the shapes that place it at the top, in
  // xapmeta or in unrelated elements. The shapes with two RDF blocks copy it and replace the 10
  // characters t:A>1</t:A by t:B>2</t:B, so the property that is read tells which block won. That
  // text must stay in here: if find did not meet it, replace would throw std::out_of_range.
  const std::string rdf_only =
      std::string("<rdf:RDF xmlns:rdf=\"") + kRdf +
      "\"><rdf:Description rdf:about=\"\" xmlns:t=\"http://test.example/t/\"><t:A>1</t:A>"
      "</rdf:Description></rdf:RDF>";
  // Truncated drops the last 20 characters of this text. The closing tags of rdf:RDF and x:xmpmeta
  // are 10 and 12 characters long, so the cut leaves only the first two characters of the rdf:RDF
  // closing tag, and both elements stay open.
  const std::string plain = Plain();
  const std::string dm = " xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\"";
  // Some literals depend on C++ rules. NulInside passes the length 14 (5 for the start tag, 3 for
  // a, NUL and b, 6 for the end tag), since without it the string would end at the NUL. In the
  // expected text for the hexadecimal references the literal is split before the A, because a hex
  // escape takes in all hex digits that follow and A is one. Shapes with bytes such as a lone E9
  // are meant to be invalid UTF-8.
  std::vector<NamedPacket> shapes = {
      // Simple values, as elements and as attributes.
      {"Simple", D("<dc:format>image/jpeg</dc:format><xmp:Rating>3</xmp:Rating><t:A>x</t:A>"), ""},
      {"Attributes", D("", " xmp:Rating=\"3\" t:A=\"x &amp; y\" t:B=\"a&#10;b\nc\td\""), ""},
      {"Entities", D("<t:A>a &amp; b &lt; &gt; &quot; &apos; &#x263A; &#233; &#x1F600;</t:A>"), ""},
      {"Utf8Text", D("<t:A>Saône, Ærø, 東京, \xF0\x9F\x98\x80</t:A>"), ""},
      {"WhitespaceAndCrlf", D("\r\n  <t:A>  a\r\n b  </t:A>\r\n\t<t:B>\n</t:B>  "), ""},
      {"CdataCommentsAndInstructions",
       D("<!-- c --><t:A>1<!-- x -->2<![CDATA[<3>]]></t:A><?pi x?>"), ""},
      {"EmptyElements", D("<t:E/><t:E2></t:E2><t:E3 rdf:parseType=\"Resource\"/>"), ""},
      {"Resource", D("<t:R rdf:resource=\"http://example.com/x\"/><t:R2 rdf:resource=\"\"/>"), ""},
      {"ResourceWithQualifier", D("<t:R rdf:resource=\"http://r\" u:F=\"1\"/>"), ""},
      {"ValueAttribute", D("<t:V rdf:value=\"v\" u:q=\"1\"/><t:W rdf:value=\"w\"/>"), ""},
      {"IdsAndDatatypes",
       D("<t:A rdf:nodeID=\"n1\"/><t:B rdf:ID=\"i1\">x</t:B>"
         "<t:C rdf:datatype=\"http://www.w3.org/2001/XMLSchema#int\">5</t:C>"),
       ""},
      // Arrays.
      {"Bag",
       D("<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li></rdf:li><rdf:li>b</rdf:li>"
         "</rdf:Bag></dc:subject>"),
       ""},
      {"SeqAndAlt",
       D("<t:S><rdf:Seq><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Seq></t:S>"
         "<t:A><rdf:Alt><rdf:li>z</rdf:li></rdf:Alt></t:A>"),
       ""},
      {"EmptyArrays", D("<t:A><rdf:Bag/></t:A><t:B><rdf:Seq></rdf:Seq></t:B><t:C><rdf:Alt/></t:C>"),
       ""},
      {"ArrayItemForms",
       D("<t:A><rdf:Bag><rdf:li/><rdf:li rdf:resource=\"http://r\"/><rdf:li u:F=\"1\"/>"
         "<rdf:li><rdf:Description u:F=\"2\"><u:G>3</u:G></rdf:Description></rdf:li>"
         "</rdf:Bag></t:A>"),
       ""},
      {"LanguageAlternative",
       D("<dc:title><rdf:Alt><rdf:li xml:lang=\"en-US\">Hello</rdf:li>"
         "<rdf:li xml:lang=\"x-default\">Hi</rdf:li><rdf:li xml:lang=\"DE\">Hallo</rdf:li>"
         "</rdf:Alt></dc:title>"),
       ""},
      {"LanguageTagsNormalised",
       D("<t:X><rdf:Alt><rdf:li xml:lang=\"EN-us\">a</rdf:li><rdf:li xml:lang=\"X-DEFAULT\">b"
         "</rdf:li><rdf:li xml:lang=\"zh-Hant-TW\">c</rdf:li><rdf:li xml:lang=\"sgn-BE-fr\">e"
         "</rdf:li><rdf:li xml:lang=\"\">f</rdf:li></rdf:Alt></t:X>"),
       ""},
      {"LanguageAlternativeWithoutDefault",
       D("<t:X><rdf:Alt><rdf:li xml:lang=\"en\">a</rdf:li><rdf:li xml:lang=\"fr\">b</rdf:li>"
         "</rdf:Alt></t:X>"),
       ""},
      // The default is swapped to the front: of two "en" items the first is kept.
      {"LanguageDuplicates",
       D("<t:X><rdf:Alt><rdf:li xml:lang=\"en\">a</rdf:li><rdf:li xml:lang=\"en\">b</rdf:li>"
         "<rdf:li xml:lang=\"x-default\">c</rdf:li></rdf:Alt></t:X>"
         "<t:Y><rdf:Alt><rdf:li xml:lang=\"en\">a</rdf:li><rdf:li xml:lang=\"EN\">b</rdf:li>"
         "</rdf:Alt></t:Y>"),
       ""},
      {"AlternativeWithAnItemWithoutLanguage",
       D("<t:X><rdf:Alt><rdf:li xml:lang=\"en\">a</rdf:li><rdf:li>b</rdf:li></rdf:Alt></t:X>"), ""},
      {"LanguageAlternativeWithAQualifierOnItsLastItem",
       D("<t:X><rdf:Alt><rdf:li xml:lang=\"fr\">b</rdf:li><rdf:li rdf:parseType=\"Resource\">"
         "<rdf:value xml:lang=\"en\">a</rdf:value><u:q>1</u:q></rdf:li></rdf:Alt></t:X>"),
       ""},
      // Structs and their nesting.
      {"StructAsResource", D("<t:St rdf:parseType=\"Resource\"><u:F>1</u:F><t:G>2</t:G></t:St>"),
       ""},
      {"StructAsDescription",
       D("<t:St><rdf:Description><u:F>1</u:F><t:G>2</t:G></rdf:Description></t:St>"), ""},
      {"StructAsAttributes", D("<t:St u:F=\"1\" t:G=\"2\"/>"), ""},
      {"StructOfArrays",
       D("<t:S rdf:parseType=\"Resource\"><u:L><rdf:Bag><rdf:li>1</rdf:li><rdf:li>2</rdf:li>"
         "</rdf:Bag></u:L><u:T><rdf:Alt><rdf:li xml:lang=\"x-default\">t</rdf:li></rdf:Alt>"
         "</u:T></t:S>"),
       ""},
      {"ArrayOfStructs",
       D("<t:Arr><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><u:F>1</u:F></rdf:li><rdf:li>"
         "<rdf:Description u:F=\"2\"><u:G>3</u:G></rdf:Description></rdf:li></rdf:Seq></t:Arr>"),
       ""},
      {"NestedArrays",
       D("<t:A><rdf:Seq><rdf:li><rdf:Bag><rdf:li><rdf:Alt><rdf:li xml:lang=\"x-default\">q"
         "</rdf:li></rdf:Alt></rdf:li><rdf:li>r</rdf:li></rdf:Bag></rdf:li><rdf:li>c</rdf:li>"
         "</rdf:Seq></t:A>"),
       ""},
      {"TypedNodes",
       D("<t:S><u:Thing u:G=\"2\"><u:F>1</u:F></u:Thing></t:S>"
         "<t:R rdf:parseType=\"Resource\"><rdf:type rdf:resource=\"http://x\"/><u:F>1</u:F></t:R>"),
       ""},
      {"IptcStructs",
       D("<Iptc4xmpCore:CreatorContactInfo Iptc4xmpCore:CiAdrCity=\"Lyon\" "
         "Iptc4xmpCore:CiEmailWork=\"a@example.com\"/><Iptc4xmpExt:LocationShown><rdf:Bag>"
         "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:City>c</Iptc4xmpExt:City></rdf:li>"
         "</rdf:Bag></Iptc4xmpExt:LocationShown>"),
       ""},
      {"DeepButAllowed", Nested(500), ""},
      // Qualifiers.
      {"QualifiedValue",
       D("<t:Q rdf:parseType=\"Resource\"><u:z>1</u:z><rdf:value xml:lang=\"fr\">v</rdf:value>"
         "<u:a>2</u:a><rdf:type>tt</rdf:type></t:Q>"),
       ""},
      {"QualifierAsChildLanguage",
       D("<t:Q rdf:parseType=\"Resource\"><rdf:value>1</rdf:value><xml:lang>FR-be</xml:lang>"
         "</t:Q>"),
       ""},
      {"LanguageOnProperties",
       D("<t:P xml:lang=\"FR-be\">x</t:P><t:S rdf:parseType=\"Resource\" xml:lang=\"de\">"
         "<u:F>1</u:F></t:S><t:T xml:lang=\"en\" u:F=\"1\"/>"),
       ""},
      {"QualifiedItems",
       D("<t:Arr><rdf:Bag><rdf:li xml:lang=\"en\">a</rdf:li><rdf:li>b</rdf:li></rdf:Bag>"
         "</t:Arr><t:Seq><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><rdf:value>x</rdf:value>"
         "<u:q>1</u:q></rdf:li></rdf:Seq></t:Seq>"),
       ""},
      {"QualifiedArrayAndField",
       D("<t:A rdf:parseType=\"Resource\"><rdf:value><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag>"
         "</rdf:value><u:q>1</u:q></t:A><t:S rdf:parseType=\"Resource\"><u:F "
         "rdf:parseType=\"Resource\"><rdf:value>x</rdf:value><u:q rdf:parseType=\"Resource\">"
         "<u:f>1</u:f></u:q></u:F></t:S>"),
       ""},
      {"DescriptionLanguage", D("<t:A>x</t:A>", " xml:lang=\"EN-gb\""), ""},
      // Namespaces.
      {"UnknownNamespaces",
       Meta("<rdf:Description rdf:about=\"\" xmlns:zz=\"http://zz.example/ns/\" "
            "xmlns:t=\"http://test.example/t/\" xmlns:w=\"http://w.example/\"><zz:A>1</zz:A>"
            "<t:S rdf:parseType=\"Resource\"><w:F>1</w:F></t:S></rdf:Description>"),
       ""},
      {"KnownNamespacesUnderOtherPrefixes",
       Meta("<rdf:Description rdf:about=\"\" xmlns:foo=\"http://iptc.org/std/Iptc4xmpExt/"
            "2008-02-29/\" xmlns:bar=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:t=\"http://test.example/t/\"><foo:City>x</foo:City><bar:format>f</bar:format>"
            "<t:S rdf:parseType=\"Resource\"><foo:F>1</foo:F><bar:G>2</bar:G></t:S>"
            "</rdf:Description>"),
       ""},
      {"DefaultNamespace",
       Meta("<rdf:Description rdf:about=\"\" xmlns=\"http://ns.adobe.com/xap/1.0/\">"
            "<Rating>1</Rating></rdf:Description>"),
       ""},
      {"OldDublinCoreNamespace",
       Meta("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/1.1/\">"
            "<dc:format>f</dc:format></rdf:Description>"),
       ""},
      {"RdfUnderAnotherPrefix",
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><r:RDF xmlns:r=\"" + std::string(kRdf) +
           "\"><r:Description r:about=\"\" xmlns:t=\"http://test.example/t/\"><t:A>1</t:A>"
           "</r:Description></r:RDF></x:xmpmeta>",
       ""},
      {"DublinCoreUnderAnotherPrefix",
       Meta("<rdf:Description rdf:about=\"\" xmlns:d=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:t=\"http://test.example/t/\"><d:creator>Bob</d:creator><t:S "
            "rdf:parseType=\"Resource\"><d:title>T</d:title></t:S></rdf:Description>"),
       ""},
      // The repairs readers make.
      {"DublinCoreSimpleValues",
       D("<dc:contributor>v</dc:contributor><dc:coverage>v</dc:coverage><dc:creator>v"
         "</dc:creator><dc:date>v</dc:date><dc:description>v</dc:description><dc:format>v"
         "</dc:format><dc:identifier>v</dc:identifier><dc:language>v</dc:language>"
         "<dc:publisher>v</dc:publisher><dc:relation>v</dc:relation><dc:rights xml:lang=\"fr\">v"
         "</dc:rights><dc:source>v</dc:source><dc:subject>v</dc:subject><dc:title>v</dc:title>"
         "<dc:type>v</dc:type>"),
       ""},
      {"DublinCoreOtherForms",
       D("<dc:subject><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></dc:subject><dc:description "
         "u:A=\"1\"/><dc:creator><rdf:Description><u:F>x</u:F></rdf:Description></dc:creator>"),
       ""},
      {"SubjectAsLanguageAlternative",
       D("<dc:subject><rdf:Alt><rdf:li xml:lang=\"x-default\">a</rdf:li></rdf:Alt></dc:subject>"),
       ""},
      {"BrokenLanguageAlternatives",
       D("<dc:title><rdf:Bag><rdf:li xml:lang=\"en\">a</rdf:li></rdf:Bag></dc:title>"
         "<dc:description><rdf:Alt><rdf:li>a</rdf:li><rdf:li xml:lang=\"fr\">b</rdf:li>"
         "<rdf:li></rdf:li><rdf:li rdf:parseType=\"Resource\"><u:F>1</u:F></rdf:li></rdf:Alt>"
         "</dc:description><xmpRights:UsageTerms><rdf:Seq><rdf:li>u</rdf:li></rdf:Seq>"
         "</xmpRights:UsageTerms>"),
       ""},
      {"UserComment",
       D("<exif:UserComment>hello</exif:UserComment>"
         "<t:Other><exif:UserComment xml:lang=\"fr\">x</exif:UserComment></t:Other>"),
       ""},
      {"UserCommentWithLanguage", D("<exif:UserComment xml:lang=\"fr\">bonjour</exif:UserComment>"),
       ""},
      {"UserCommentQualified",
       D("<exif:UserComment rdf:parseType=\"Resource\"><rdf:value>v</rdf:value><u:q>1</u:q>"
         "</exif:UserComment>"),
       ""},
      {"GpsTimeGetsTheDateOfThePicture",
       D("<exif:GPSTimeStamp>12:30:00</exif:GPSTimeStamp>"
         "<exif:DateTimeOriginal>2020-01-02T03:04:05</exif:DateTimeOriginal>"),
       ""},
      {"GpsTimeGetsTheDateDigitised",
       D("<exif:DateTimeDigitized>2020-01-02</exif:DateTimeDigitized>"
         "<exif:GPSTimeStamp>T1:2:3.5+01:30</exif:GPSTimeStamp>"),
       ""},
      {"GpsTimeAtMidnightOfAYear",
       D("<exif:GPSTimeStamp>00:00</exif:GPSTimeStamp><exif:DateTimeOriginal>2020"
         "</exif:DateTimeOriginal>"),
       ""},
      {"GpsTimeOutOfRange",
       D("<exif:GPSTimeStamp>25:61:61</exif:GPSTimeStamp><exif:DateTimeOriginal>2020-05"
         "</exif:DateTimeOriginal>"),
       ""},
      {"GpsTimeWithABadDate",
       D("<exif:GPSTimeStamp>12:30</exif:GPSTimeStamp><exif:DateTimeOriginal>2020-13-01"
         "</exif:DateTimeOriginal>"),
       ""},
      {"GpsStampWithItsDate",
       D("<exif:GPSTimeStamp>2020-01-02T12:30:00Z</exif:GPSTimeStamp>"
         "<exif:DateTimeOriginal>2021-01-01</exif:DateTimeOriginal>"),
       ""},
      {"MediaCopyrightIntoRights", Meta(Description("<xmpDM:copyright>c</xmpDM:copyright>", dm)),
       ""},
      {"MediaCopyrightAfterRights",
       D("<xmpDM:copyright>c</xmpDM:copyright><dc:rights><rdf:Alt><rdf:li xml:lang=\"en\">r"
         "</rdf:li><rdf:li xml:lang=\"fr\">s</rdf:li></rdf:Alt></dc:rights>"),
       ""},
      {"MediaCopyrightReplacesATail",
       D("<xmpDM:copyright>c</xmpDM:copyright><dc:rights><rdf:Alt><rdf:li "
         "xml:lang=\"x-default\">r\n\nold</rdf:li></rdf:Alt></dc:rights><xmpDM:artist>a"
         "</xmpDM:artist>"),
       ""},
      {"MediaCopyrightKeptBesideABag",
       D("<xmpDM:copyright>c</xmpDM:copyright><dc:rights><rdf:Bag><rdf:li>b</rdf:li></rdf:Bag>"
         "</dc:rights>"),
       ""},
      {"MediaCopyrightBesideAStruct",
       D("<xmpDM:copyright/><dc:rights><rdf:Description></rdf:Description></dc:rights>"), ""},
      {"InstanceFromUuid", Meta(Description("<t:A>1</t:A>", "", "uuid:1234")), ""},
      {"InstanceFromBareUuid",
       Meta(Description("<t:A>1</t:A><xmpMM:InstanceID>old</xmpMM:InstanceID>", "",
                        "bac965c4-9d87-11d9-9a30-000d936b79c4")),
       ""},
      {"NoInstanceFromOtherNames",
       Meta(Description("<t:A>1</t:A>", "", "BAC965C4-9d87-11d9-9a30-000d936b79c4")), ""},
      {"ChangeHistoryDropped",
       Meta(Description("<iX:changes><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></iX:changes>"
                        "<iX:other>y</iX:other>",
                        " xmlns:iX=\"http://ns.adobe.com/iX/1.0/\"")),
       ""},
      {"TypeTextsExiv2Reads", D("<t:A>type=Bag x</t:A><t:B>type=\"Struct\"</t:B><t:C>type=</t:C>"),
       ""},
      // Descriptions and the packet around them.
      {"SeveralDescriptions",
       Meta(Description("<t:B>1</t:B><dc:format>f</dc:format><t:A>2</t:A>") +
            Description("<u:X>3</u:X><dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">r"
                        "</rdf:li></rdf:Alt></dc:rights><t:C>4</t:C>") +
            Description("", "", "uuid:9")),
       ""},
      {"AttributesBeforeElements",
       Meta("<rdf:Description rdf:about=\"\" xmlns:t=\"http://test.example/t/\" t:B=\"2\" "
            "t:A=\"1\" xmlns:u=\"http://test.example/u/\" u:C=\"3\"><t:Z>z</t:Z>"
            "</rdf:Description>"),
       ""},
      {"DescriptionAttributes",
       Meta("<rdf:Description rdf:about=\"\" rdf:type=\"T\" xmlns:t=\"http://test.example/t/\" "
            "t:A=\"1\"/>") +
           "",
       ""},
      {"UnprefixedAboutAndId",
       Meta("<rdf:Description about=\"uuid:zz\" xmlns:t=\"http://test.example/t/\"><t:A>1</t:A>"
            "</rdf:Description><rdf:Description ID=\"i\" xmlns:t=\"http://test.example/t/\">"
            "<t:B>1</t:B></rdf:Description>"),
       ""},
      {"Wrapped", kWrapperStart + plain + std::string(100, ' ') + kWrapperEnd, ""},
      {"TrailingNuls", kWrapperStart + plain + kWrapperEnd + std::string(3, '\0'), ""},
      {"ByteOrderMark", "\xEF\xBB\xBF" + plain, ""},
      {"XmlDeclaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + plain,
       ""},
      {"WithoutXmpmeta", rdf_only, ""},
      {"Xapmeta", "<x:xapmeta xmlns:x=\"adobe:ns:meta/\">" + rdf_only + "</x:xapmeta>", ""},
      {"InOtherElements", "<foo><bar>" + rdf_only + "</bar></foo>", ""},
      {"XmpmetaWithOtherContent",
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Foo 1.0\">junk<z/>" + rdf_only +
           "more<y/></x:xmpmeta>",
       ""},
      {"TwoRdfTheOneInXmpmetaWins",
       "<a>" + rdf_only + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" +
           std::string(rdf_only).replace(rdf_only.find("t:A>1</t:A"), 10, "t:B>2</t:B") +
           "</x:xmpmeta></a>",
       ""},
      {"TwoRdfTheFirstWins",
       "<a>" + rdf_only + "<b>" +
           std::string(rdf_only).replace(rdf_only.find("t:A>1</t:A"), 10, "t:B>2</t:B") +
           "</b></a>",
       ""},
      {"LeadingWhitespace", "\n\n  " + plain, ""},
      {"Empty", "", ""},
      {"OnlyNuls", std::string(4, '\0'), ""},
      {"RdfWithoutDescriptions",
       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + std::string(kRdf) +
           "\"></rdf:RDF></x:xmpmeta>",
       ""},
      {"NoRdf", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>", ""},
      {"Utf16", Utf16(std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + plain), ""},
      // exiv2 reads a hexadecimal reference of two digits to a character past
      // U+001F as a space (&#x41; too), and the declared Latin-1 as UTF-8
      // first and then as Latin-1; the store reads the characters meant.
      {"HexadecimalCharacterReferences", D("<t:A>&#xA9;&#x41;&#x7E;&#xe9;&#x0A9;&#169;</t:A>"),
       "Xmp.t.A\tXmpText\t[\xC2\xA9"
       "A~\xC3\xA9\xC2\xA9\xC2\xA9]\tarray=0 struct=0\n"},
      {"DeclaredLatin1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + D("<t:A>caf\xE9</t:A>"),
       "Xmp.t.A\tXmpText\t[caf\xC3\xA9]\tarray=0 struct=0\n"},
      // Real-world layouts.
      {"LightroomSidecar", LightroomStyle(), ""},
      {"PhotoshopPacket", PhotoshopStyle(), ""},
      {"ExifToolPacket", ExifToolStyle(), ""},
      {"CameraRawSidecar", SidecarStyle(), ""},
      // What no reader accepts.
      {"DocumentType", "<!DOCTYPE x>" + plain, ""},
      {"EntityDeclaration", "<!DOCTYPE x [ <!ENTITY e \"boom\"> ]>" + D("<t:A>&e;</t:A>"), ""},
      {"ExternalEntity",
       "<!DOCTYPE x [ <!ENTITY e SYSTEM \"file:///etc/passwd\"> ]>" + D("<t:A>&e;</t:A>"), ""},
      {"ParameterEntity",
       "<!DOCTYPE x [ <!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p; ]>" + plain, ""},
      {"EntityBomb", EntityBomb(), ""},
      {"UndefinedEntity", D("<t:A>&e;</t:A>"), ""},
      {"TooDeep", Nested(1000), ""},
      {"TooDeepInOtherElements", InElements(998, plain), ""},
      {"MismatchedTag", D("<t:A>1</t:B>"), ""},
      {"Truncated", plain.substr(0, plain.size() - 20), ""},
      {"NotUtf8", D("<t:A>caf\xE9</t:A>"), ""},
      {"Overlong", D("<t:A>a\xC0\xAF</t:A>"), ""},
      {"Surrogate", D("<t:A>a\xED\xA0\x80</t:A>"), ""},
      {"Noncharacter", D("<t:A>a&#xFFFE;</t:A>"), ""},
      {"ControlCharacter", D("<t:A>a\x01</t:A>"), ""},
      {"NulInside", D(std::string("<t:A>a\0b</t:A>", 14)), ""},
      {"Windows1252Declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + plain, ""},
      {"XmlDeclarationNotFirst", "  <?xml version=\"1.0\"?>" + plain, ""},
      {"LeadingJunk", "junk" + plain, ""},
      {"TrailingJunk", plain + "junk", ""},
      {"JunkAfterTheWrapper", kWrapperStart + plain + kWrapperEnd + "junk", ""},
      {"TwoRoots", plain + plain, ""},
      {"OnlySpaces", "   ", ""},
      {"NameWithoutNamespace", D("<A>1</A>"), ""},
      {"EmptyNamespaceBinding",
       Meta("<rdf:Description rdf:about=\"\" xmlns:e=\"\"><e:A>1</e:A></rdf:Description>"), ""},
      {"DifferentAbouts",
       Meta(Description("<t:A>1</t:A>", "", "a") + Description("<t:B>1</t:B>", "", "b")), ""},
      {"AboutBesideId", Meta("<rdf:Description rdf:ID=\"x\" rdf:about=\"\"/>"), ""},
      {"PropertyTwice", D("<t:A>1</t:A><t:A>2</t:A>"), ""},
      {"PropertyTwiceInTwoDescriptions",
       Meta(Description("<t:A>1</t:A>") + Description("<t:A>2</t:A>")), ""},
      {"ParseTypeLiteral", D("<t:A rdf:parseType=\"Literal\"><b>x</b></t:A>"), ""},
      {"ParseTypeCollection", D("<t:A rdf:parseType=\"Collection\"><rdf:Description/></t:A>"), ""},
      {"ItemOutsideAnArray", D("<rdf:li>x</rdf:li>"), ""},
      {"NamedItems", D("<t:A><rdf:Seq><rdf:_1>x</rdf:_1></rdf:Seq></t:A>"), ""},
      {"AttributeOnAnArray", D("<t:A><rdf:Bag u:x=\"1\"><rdf:li>a</rdf:li></rdf:Bag></t:A>"), ""},
      {"ValueAtTheTop", D("<rdf:value>x</rdf:value>"), ""},
      {"TextInADescription", D("hello<t:A>1</t:A>"), ""},
      {"TextBesideAnElement", D("<t:A>1<t:B>2</t:B></t:A>"), ""},
      {"TwoElementsInAProperty", D("<t:A><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag><rdf:Bag/></t:A>"),
       ""},
      {"ContentBesideAttributes", D("<t:A xml:lang=\"fr\" u:q=\"x\">v</t:A>"), ""},
      {"WhiteSpaceBesideAttributes", D("<t:A u:F=\"1\"> </t:A>"), ""},
      {"ResourceBesideValue", D("<t:A rdf:resource=\"r\" rdf:value=\"v\"/>"), ""},
      {"TypedNodeAtTheTop",
       std::string("<rdf:RDF xmlns:rdf=\"") + kRdf +
           "\" xmlns:t=\"http://test.example/t/\"><t:Thing rdf:about=\"\" t:A=\"1\"/></rdf:RDF>",
       ""},
      {"RdfWithAttributes",
       std::string("<rdf:RDF xmlns:rdf=\"") + kRdf +
           "\" xmlns:t=\"http://test.example/t/\" t:B=\"2\"><rdf:Description t:A=\"1\"/>"
           "</rdf:RDF>",
       ""},
      {"RdfInsideAProperty", D("<t:A>1</t:A><t:B><rdf:RDF/></t:B>"), ""},
      {"LanguageOnAnAlternative",
       D("<t:X><rdf:Alt xml:lang=\"en\"><rdf:li>a</rdf:li></rdf:Alt></t:X>"), ""},
      {"TwoLanguagesOnAValue",
       D("<t:Q rdf:parseType=\"Resource\" xml:lang=\"de\"><rdf:value xml:lang=\"fr\">v"
         "</rdf:value></t:Q>"),
       ""},
      {"QualifiedLanguageAlternative",
       D("<dc:title xml:lang=\"en\"><rdf:Alt><rdf:li xml:lang=\"fr\">b</rdf:li></rdf:Alt>"
         "</dc:title>"),
       ""},
      {"UnknownTypeText", D("<t:A>type=Foo x</t:A>"), ""},
  };
  return shapes;
}

// A small grammar of RDF, drawn from by a seeded generator: mostly what
// writers write, with now and then what RDF forbids.
class Drawing {
 public:
  // The seed is the only input. Each choice advances the same generator, so adding, removing or
  // moving one draw changes the rest of the packet for a given seed.
  explicit Drawing(uint32_t seed) : random_(seed) {}

  // Draws one to three descriptions, then the elements around them. The result is well formed as
  // XML as far as its tags go, since each part closes what it opens, but it may break rules of
  // RDF: differing rdf:about values, a repeated property or one of the kOdd fragments.
  std::string Packet() {
    std::string descriptions;
    const int count = 1 + Below(3);
    for (int i = 0; i < count; ++i) {
      std::string attributes;
      // Counting down from one draw fixes the number of rounds at the start, here 0 to 3. A bound
      // of Below(4) in the loop condition would be drawn anew on each round. The other loops over
      // drawn counts are written this way for the same reason.
      for (int k = Below(4); k > 0; --k) {
        const std::string name = Name();
        // A name already used is dropped without exception here, because the same attribute twice
        // on one element is not well-formed XML and the packet would test nothing else. The
        // dropped round is not made up for, so there may be fewer attributes than drawn.
        if (!used_.insert(name).second) continue;
        attributes += " " + name + "=\"" + Pick(kAttributeTexts) + "\"";
      }
      std::string body = Space();
      for (int k = Below(7); k > 0; --k) {
        const std::string name = Name();
        // A repeated property is dropped 29 times in 30 and otherwise kept on purpose, as packets
        // with one are to be refused. The set covers the whole packet, so a t:A given as an
        // attribute in the first description also counts against a t:A element in the third.
        // Below(30) is drawn only for a repeated name.
        if (!used_.insert(name).second && Below(30) != 0) continue;
        body += Property(name, 0) + Space();
      }
      descriptions += Description(body, attributes, Pick(kAbouts));
    }
    const std::string rdf =
        std::string("<rdf:RDF xmlns:rdf=\"") + kRdf + "\">" + Space() + descriptions + "</rdf:RDF>";
    // One packet in ten is a bare rdf:RDF, one in ten has the xpacket wrapper with up to 49 spaces
    // of padding but no x:xmpmeta, and the other eight have x:xmpmeta without a wrapper.
    switch (Below(10)) {
      case 0:
        return rdf;
      case 1:
        return kWrapperStart + rdf + std::string(Below(50), ' ') + kWrapperEnd;
      default:
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + Space() + rdf + Space() + "</x:xmpmeta>";
    }
  }

 private:
  // Each prefix here must be declared in kNamespaces, which is where Description gets its
  // declarations from. One that is not would make the packets that draw it fail on the unbound
  // prefix, before their structure is looked at.
  static constexpr const char* kPrefixes[] = {"dc",          "xmp",       "t",     "u",    "exif",
                                              "Iptc4xmpExt", "xmpRights", "xmpDM", "xmpMM"};
  // Dublin Core names that call for different forms: creator and date are ordered arrays, subject
  // is an unordered one, title, description and rights are language alternatives, and format is a
  // simple value. Since Property ignores which form a name calls for, a reader often has to repair
  // what is drawn.
  static constexpr const char* kDcNames[] = {"creator", "subject", "title", "description",
                                             "rights",  "format",  "date"};
  // Names that meet in the repairs the fixed shapes cover: a time stamp without a date can take
  // the date from DateTimeOriginal, and UserComment can be turned into a language alternative.
  static constexpr const char* kExifNames[] = {"UserComment", "GPSTimeStamp", "DateTimeOriginal"};
  // Four names keep the pool small, so repeated names come up often enough for the checks on them
  // to matter.
  static constexpr const char* kOtherNames[] = {"A", "B", "F", "G"};
  // Holds tags in unusual case, x-default in two spellings and an empty tag, so that normalising
  // tags and finding duplicates among them are both exercised.
  static constexpr const char* kLanguages[] = {"x-default", "en", "de", "FR-be", "X-DEFAULT", ""};
  // These go between tags as raw markup, so a comment or a CDATA section is allowed. The CR
  // written as a character reference stays a CR after parsing, whereas the literal CR LF becomes a
  // single LF. The entries starting with type= look like the type prefixes exiv2 takes from a
  // value's text.
  static constexpr const char* kTexts[] = {"a",           "b c",        " ",
                                           "x &amp; y",   "\xC3\xA9",   "",
                                           "12:30",       "2020-01-02", "type=Seq z",
                                           "type=Struct", "\r\n",       "<![CDATA[c<d]]>",
                                           "a<!--c-->b",  "&#xD;",      "\xF0\x9F\x98\x80"};
  // A separate list because these go inside double quotes: an entry must not contain a double
  // quote or a less-than sign, which rules out the CDATA and comment entries of kTexts.
  static constexpr const char* kAttributeTexts[] = {"a",        "",     "x &amp; y",
                                                    "\xC3\xA9", "2020", "type=Bag q"};
  // Three of the six entries are empty, so half the descriptions name no instance. Repeating an
  // entry is how these lists give it more weight.
  static constexpr const char* kAbouts[] = {"", "", "", "uuid:1", "uuid:2", "x"};
  // Goes only between elements, where white space has no meaning in RDF, so it varies the layout
  // and not the data.
  static constexpr const char* kSpaces[] = {"", "", "", " ", "\n  ", "\r\n\t"};
  // Complete elements, returned in place of a property or an array item whatever name was drawn.
  // Some are legal but rare, others are forbidden, such as rdf:li outside an array or rdf:resource
  // beside rdf:value. Their names (Q, R, D and so on) are not in kOtherNames, so they do not clash
  // with drawn properties, though the same fragment may turn up twice.
  static constexpr const char* kOdd[] = {"<rdf:li>x</rdf:li>",
                                         "<t:Q rdf:parseType=\"Literal\"/>",
                                         "<t:R rdf:nodeID=\"n\"/>",
                                         "<t:D rdf:datatype=\"x\">5</t:D>",
                                         "<t:E u:F=\"1\"> </t:E>",
                                         "<t:T rdf:ID=\"i\" xml:lang=\"en\">v</t:T>",
                                         "<rdf:type>z</rdf:type>",
                                         "<t:V rdf:value=\"v\" u:q=\"1\"/>",
                                         "<t:W rdf:resource=\"r\" rdf:value=\"v\"/>",
                                         "<t:TN><u:Typed u:F=\"1\"/></t:TN>",
                                         "<t:TN2><u:Typed></u:Typed></t:TN2>"};

  // Gives 0 to n - 1; n must be positive, since zero would divide by zero. The remainder is taken
  // directly because the standard fixes the output of mt19937 but not that of its distributions,
  // which differ between libraries.
  int Below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  // The index of one of the weights, drawn with the odds they give: the
  // same draw of Below as over their sum, the first weight's numbers first.
  size_t Weighted(std::initializer_list<int> weights) {
    // The weights must add up to more than zero, or Below would be called with zero.
    int total = 0;
    for (const int weight : weights) total += weight;
    // With the weights 9, 1, 1, 2, 1, 1, 1 the total is 16. A draw of 12 is not below 9 and
    // becomes 3, then 2, then 1 as the next weights are taken off, and 1 is below the weight 2, so
    // the index is 3. Index 0 takes the draws 0 to 8.
    int draw = Below(total);
    size_t index = 0;
    for (const int weight : weights) {
      if (draw < weight) return index;
      draw -= weight;
      ++index;
    }
    // The draw is below the total, so the loop has returned by now; this line only gives the
    // function a value on its last path.
    return weights.size() - 1;
  }
  // The list is taken by reference to an array, so its length comes from the type and cannot get
  // out of step when an entry is added. Each entry has the same odds, and a new one shifts what
  // later draws select for existing seeds.
  template <size_t N>
  const char* Pick(const char* const (&list)[N]) {
    return list[Below(static_cast<int>(N))];
  }
  std::string Space() { return Pick(kSpaces); }

  // In six draws of ten the prefixes with names of their own give a real property, such as
  // dc:title. The prefixes xmp, t, u and Iptc4xmpExt have none and fall through, as do the other
  // four draws, to one of the short names, which may give dc:A or xmp:G.
  std::string Name() {
    const std::string prefix = Pick(kPrefixes);
    if (Below(10) < 6) {
      if (prefix == "dc") return "dc:" + std::string(Pick(kDcNames));
      if (prefix == "exif") return "exif:" + std::string(Pick(kExifNames));
      if (prefix == "xmpDM") return "xmpDM:copyright";
      if (prefix == "xmpRights") return "xmpRights:UsageTerms";
      if (prefix == "xmpMM") return "xmpMM:InstanceID";
    }
    return prefix + ":" + Pick(kOtherNames);
  }

  // Begins with a space because callers put it straight after an element name or another
  // attribute.
  std::string Language() { return std::string(" xml:lang=\"") + Pick(kLanguages) + "\""; }

  // Writes 0 to 3 items for the array Value has opened. The items need not fit the kind of array:
  // an Alt may get items without a language and a Bag items with one.
  std::string Items(int depth, bool alternative) {
    std::string items = Space();
    for (int k = Below(4); k > 0; --k) {
      // In an Alt nine items in ten get a language at once, and the tenth still has the chance of
      // one in seven that items of other arrays have. The conditional operator binds weaker than
      // ||, so the whole condition chooses between Language and an empty string.
      const std::string language =
          (alternative && Below(10) != 0) || Below(7) == 0 ? Language() : std::string();
      // Below depth 3 items are plain text only, which ends the recursion through Fields and
      // Value. Weighted is then not called, so no number is drawn for the choice. Up to there a
      // plain text item has 9 chances in 16.
      switch (depth > 3 ? 0 : Weighted({9, 1, 1, 2, 1, 1, 1})) {
        case 0:
          items += "<rdf:li" + language + ">" + Pick(kTexts) + "</rdf:li>";
          break;
        case 1:
          items += "<rdf:li" + language + " rdf:parseType=\"Resource\">" + Fields(depth + 1) +
                   "</rdf:li>";
          break;
        case 2:
          items += "<rdf:li" + language + ">" + Value(depth + 1) + "</rdf:li>";
          break;
        case 3:
          // Here the language sits on rdf:value and not on the item, as qualifiers do in the long
          // form. A reader has to move it up to the item for the result to equal that of the short
          // form.
          items += "<rdf:li rdf:parseType=\"Resource\"><rdf:value" + language + ">" + Pick(kTexts) +
                   "</rdf:value>" + Qualifiers() + "</rdf:li>";
          break;
        case 4:
          // A short-form struct: the attribute is a field of the item. With a language on the same
          // item the text still is one struct with one qualifier.
          items += "<rdf:li" + language + " u:F=\"" + Pick(kAttributeTexts) + "\"/>";
          break;
        case 5:
          items += "<rdf:li" + language + "/>";
          break;
        default:
          // One time in three a fragment that mostly has no place in an array, otherwise an item
          // that holds a single space, which is a value and not an empty item.
          items += Below(3) == 0 ? std::string(Pick(kOdd)) : "<rdf:li" + language + "> </rdf:li>";
      }
      items += Space();
    }
    return items;
  }

  // Returns the siblings that follow an rdf:value, possibly none, which leaves a value in long
  // form without qualifiers. Four qualifiers in five are text and the fifth is a struct with one
  // field. Names are not checked for repeats here, so the same qualifier can occur twice.
  std::string Qualifiers() {
    std::string qualifiers;
    for (int k = Below(3); k > 0; --k) {
      const std::string name = Name();
      qualifiers += Below(5) != 0
                        ? "<" + name + ">" + Pick(kTexts) + "</" + name + ">"
                        : "<" + name + " rdf:parseType=\"Resource\"><u:x>1</u:x></" + name + ">";
    }
    // The language as a child element instead of an attribute, a form the QualifierAsChildLanguage
    // shape also has. Together with a language on the rdf:value itself it gives one value two
    // languages.
    if (Below(7) == 0) qualifiers += "<xml:lang>" + std::string(Pick(kLanguages)) + "</xml:lang>";
    if (Below(10) == 0) qualifiers += "<rdf:type>T</rdf:type>";
    return qualifiers;
  }

  // The fields of one struct, 0 to 3 of them, without the element around them. Properties are
  // drawn one level deeper than the struct, so each struct brings the recursion nearer to the
  // limit in Property.
  std::string Fields(int depth) {
    std::string fields = Space();
    // A set of its own, since field names have to differ only within one struct; the same name may
    // appear in another struct or at the top level.
    std::set<std::string> used;
    for (int k = Below(4); k > 0; --k) {
      const std::string name = Name();
      // Lets a repeated field through one time in twenty, a little more often than Packet does for
      // properties at the top.
      if (!used.insert(name).second && Below(20) != 0) continue;
      fields += Property(name, depth + 1) + Space();
    }
    return fields;
  }

  std::string Value(int depth) {
    static constexpr const char* kKinds[] = {"Bag", "Seq", "Alt"};
    // Drawn before the choice below and therefore also used up when a struct is written, so the
    // kind and the odds of the switch stay independent.
    const std::string kind = Pick(kKinds);
    // A language on the array element itself is something RDF does not allow; the
    // LanguageOnAnAlternative shape is the fixed case of it. One in thirty keeps it from spoiling
    // most packets.
    const std::string language = Below(30) == 0 ? " xml:lang=\"en\"" : "";
    // Eight draws in ten give an array, one a struct as a nested rdf:Description and one a struct
    // as a typed node, whose element name takes the place of rdf:Description.
    switch (Below(10)) {
      case 8:
        return "<rdf:Description" + std::string(Below(2) == 0 ? " u:H=\"h\"" : "") + ">" +
               Fields(depth) + "</rdf:Description>";
      case 9:
        return "<u:Kind>" + Fields(depth) + "</u:Kind>";
      default:
        // The depth is passed on unchanged: Items raises it itself for whatever it nests.
        return Space() + "<rdf:" + kind + language + ">" + Items(depth, kind == "Alt") +
               "</rdf:" + kind + ">" + Space();
    }
  }

  // Writes one property in one of seven forms. The name is the caller's, who has already checked
  // it for repeats; only the kOdd fragments leave it unused.
  std::string Property(const std::string& name, int depth) {
    const std::string language = Below(10) == 0 ? Language() : std::string();
    if (Below(33) == 0) return Pick(kOdd);
    // The weights add up to 50, so plain text has 17 chances in 50 and a nested array or struct
    // through Value has 12. Past depth 4 only plain text is left. Fields and Items raise the depth
    // as they nest, so the calls among these methods come to an end.
    switch (depth > 4 ? 0 : Weighted({17, 12, 5, 5, 4, 3, 4})) {
      case 0:
        return "<" + name + language + ">" + Pick(kTexts) + "</" + name + ">";
      case 1:
        return "<" + name + language + ">" + Value(depth) + "</" + name + ">";
      case 2:
        return "<" + name + language + " rdf:parseType=\"Resource\">" + Fields(depth) + "</" +
               name + ">";
      case 3:
        // The language is placed on the property and on the rdf:value by two separate draws, so it
        // can end up on both, on one or on neither. Both at once is the conflict of the
        // TwoLanguagesOnAValue shape. One value in five is an array or a struct instead of text.
        return "<" + name + (Below(2) == 0 ? language : "") +
               " rdf:parseType=\"Resource\"><rdf:value" + (Below(2) == 0 ? language : "") + ">" +
               (Below(5) != 0 ? std::string(Pick(kTexts)) : Value(depth)) + "</rdf:value>" +
               Qualifiers() + "</" + name + ">";
      case 4:
        // A struct in short form with a single field, whose name comes from the same pool as the
        // properties. The language goes after it, and attribute order makes no difference in XML.
        return "<" + name + " " + Name() + "=\"" + Pick(kAttributeTexts) + "\"" + language + "/>";
      case 5:
        // A reference with one of ten made-up targets. The added u:q turns it into a value with a
        // qualifier, as in the ResourceWithQualifier shape.
        return "<" + name + " rdf:resource=\"http://r/" + std::to_string(Below(10)) + "\"" +
               (Below(2) == 0 ? " u:q=\"1\"" : "") + "/>";
      default:
        return "<" + name + language + "/>";
    }
  }

  std::mt19937 random_;
  // The names used so far in the packet, attributes and elements alike. It is never cleared, so a
  // Drawing is meant for one packet: a second call of Packet would drop the names the first one
  // took.
  std::set<std::string> used_;
};

// A value on one line: tabs and line ends written as \t, \n and \r.
std::string OneLine(const std::string& value) {
  // Tab and line end are the separators of DescribeXmp. Left as they are, a value with a line end
  // in it would look like two entries, and a value with a tab like an extra column.
  std::string line;
  for (char c : value) {
    if (c == '\t') {
      line += "\\t";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

const std::vector<NamedPacket>& XmpShapes() {
  // Built on the first call and kept until the program ends, so references into it stay valid. As
  // a static inside the function it can also be used while other files' static objects are being
  // set up, for instance to list test parameters.
  static const std::vector<NamedPacket> shapes = MakeShapes();
  return shapes;
}

// A new Drawing for each call starts with a fresh generator and no used names, so the result does
// not depend on earlier calls and a failing packet can be made again from its seed.
std::string RandomXmpPacket(uint32_t seed) { return Drawing(seed).Packet(); }

// One line per entry, in the order the data holds them, so two decodings are equal as text only if
// keys, types, values and order all agree. The packet of Plain gives Xmp.t.A, XmpText and [1]
// between tabs, then array=0 struct=0. The brackets make leading and trailing spaces of a value
// visible.
std::string DescribeXmp(const Exiv2::XmpData& xmp) {
  std::ostringstream text;
  for (const Exiv2::Xmpdatum& datum : xmp) {
    text << datum.key() << '\t' << datum.typeName() << "\t[" << OneLine(datum.value().toString())
         << ']';
    // The array and struct marks exist only on exiv2's XMP value classes. The cast is made on a
    // pointer because it then yields null for another class, where a cast of the reference would
    // throw. The marks tell apart values whose text is the same, such as an empty struct and an
    // empty text.
    if (const auto* value = dynamic_cast<const Exiv2::XmpValue*>(&datum.value()))
      text << "\tarray=" << value->xmpArrayType() << " struct=" << value->xmpStruct();
    text << '\n';
  }
  return text.str();
}

// Both ways exiv2 reports failure, a result other than 0 and an exception, give the same word, and
// entries decoded before the failure are left out. A packet that decodes to nothing gives an empty
// string instead, which keeps it apart from a refused one.
std::string Exiv2Decoding(const std::string& packet) {
  Exiv2::XmpData xmp;
  try {
    if (Exiv2::XmpParser::decode(xmp, packet) != 0) return "refused";
  } catch (const std::exception&) {
    return "refused";
  }
  return DescribeXmp(xmp);
}

// Uses the same word and the same description as Exiv2Decoding, so the two results can be compared
// directly as strings. The reason for a refusal is not part of the result, as the two decoders
// word theirs differently or give none.
std::string StoreDecoding(const std::string& packet) {
  Exiv2::XmpData xmp;
  std::string reason;
  if (!concord::store::DecodeXmpPacket(packet, &xmp, &reason)) return "refused";
  return DescribeXmp(xmp);
}

// Declares e0 as 12 characters and each of e1 to e9 as ten references to the one before, so every
// level multiplies the length by ten: e1 stands for 120 characters and e2 for 1200. The text ends
// after the document type, and the caller adds the root element. EntityBomb refers to e9, the last
// one the loop declares, so the two have to change together.
std::string EntityBombPrologue() {
  std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE b [<!ENTITY e0 \"lollollollol\">";
  for (int level = 1; level < 10; ++level) {
    doctype += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) doctype += "&e" + std::to_string(level - 1) + ";";
    doctype += "\">";
  }
  return doctype + "]>";
}

}  // namespace xmp_test
