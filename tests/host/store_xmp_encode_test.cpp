// SPDX-License-Identifier: MIT
// The store's XMP packet encoder: what it writes from every shape of the
// table and from packets drawn at random, in each layout (a JPEG's, the
// compact one, a sidecar's), reads back through exiv2 and through the
// store's decoder to the properties exiv2's own encoder gives back, laid
// out as exiv2 lays out its packets (byte for byte but for the toolkit's
// name), with values checked as exiv2 checks them; ExifTool reads every
// value back; a packet that named its resource keeps the name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/store/xmp_decode.h"
#include "host/store/xmp_encode.h"
#include "host/store/xmp_namespaces.h"
#include "host/tool_test_support.h"
#include "store_test_support.h"
#include "xmp_test_packets.h"

namespace {

using concord::store::XmpLayout;
using xmp_test::DescribeXmp;

struct Layout {
  const char* name;
  XmpLayout layout;
};
constexpr Layout kLayouts[] = {
    {"Jpeg", XmpLayout::kJpeg}, {"Compact", XmpLayout::kCompact}, {"Sidecar", XmpLayout::kSidecar}};

bool StoreDecode(const std::string& packet, Exiv2::XmpData* xmp) {
  std::string reason;
  return concord::store::DecodeXmpPacket(packet, xmp, &reason);
}

std::string StoreEncode(const Exiv2::XmpData& xmp, XmpLayout layout, bool* written = nullptr) {
  std::string packet;
  std::string reason;
  const bool done = concord::store::EncodeXmpData(xmp, layout, &packet, &reason);
  if (written != nullptr) *written = done;
  return packet;
}

// The lines of a decoding in sorted order, each field's and qualifier's
// prefix replaced by its namespace: the encoder writes a namespace under
// the one prefix other programs use for it, whichever the packet used.
std::string Comparable(const std::string& decoding) {
  std::vector<std::string> lines;
  std::istringstream in(decoding);
  for (std::string line; std::getline(in, line);) {
    const size_t key_end = line.find('\t');
    std::string key = line.substr(0, key_end);
    for (size_t at = key.find_first_of("/?"); at != std::string::npos;
         at = key.find_first_of("/?", at + 1)) {
      const size_t start =
          key[at] == '/' && at + 1 < key.size() && key[at + 1] == '?' ? at + 2 : at + 1;
      const size_t colon = key.find(':', start);
      if (colon == std::string::npos) break;
      const std::string uri = concord::store::NamespaceOfPrefix(key.substr(start, colon - start));
      if (!uri.empty()) key.replace(start, colon - start, "{" + uri + "}");
      at = start;
    }
    lines.push_back(key + line.substr(key_end));
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Checks what the encoder writes of a packet's properties in a layout.
// exiv2's own round trip is the measure, unless the store reads the packet
// otherwise in the first place.
void ExpectRoundTrip(const std::string& packet, XmpLayout layout, const std::string& what,
                     bool as_exiv2 = true) {
  Exiv2::XmpData ours;
  if (!StoreDecode(packet, &ours)) return;
  bool written = false;
  const std::string mine = StoreEncode(ours, layout, &written);
  if (!written) {
    // Only what exiv2 cannot write either (a struct or array with a text).
    Exiv2::XmpData theirs;
    std::string own;
    ASSERT_EQ(Exiv2::XmpParser::decode(theirs, packet), 0) << what;
    EXPECT_NE(Exiv2::XmpParser::encode(own, theirs, static_cast<uint16_t>(layout)), 0) << what;
    return;
  }
  // exiv2 reads it as the store does.
  const std::string by_exiv2 = xmp_test::Exiv2Decoding(mine);
  ASSERT_NE(by_exiv2, "refused") << what << "\n" << mine;
  EXPECT_EQ(xmp_test::StoreDecoding(mine), by_exiv2) << what << "\n" << mine;
  // And as exiv2 reads what it writes itself, where it can.
  if (!as_exiv2) return;
  Exiv2::XmpData theirs;
  if (Exiv2::XmpParser::decode(theirs, packet) != 0) return;
  std::string own;
  if (Exiv2::XmpParser::encode(own, theirs, static_cast<uint16_t>(layout)) != 0) return;
  const std::string own_read = xmp_test::Exiv2Decoding(own);
  if (own_read == "refused") return;
  EXPECT_EQ(Comparable(by_exiv2), Comparable(own_read)) << what << "\n" << mine << "\n" << own;
}

class XmpShapeEncoding : public ::testing::TestWithParam<xmp_test::NamedPacket> {};

TEST_P(XmpShapeEncoding, ReadsBackInEveryLayoutAsExiv2ReadsItsOwn) {
  const xmp_test::NamedPacket& shape = GetParam();
  // Dublin Core under another prefix escapes the repairs of its first
  // reading, which look names up with "dc:"; written back under "dc" it
  // gets them.
  const bool as_exiv2 =
      shape.ours_instead.empty() && std::string(shape.name) != "DublinCoreUnderAnotherPrefix";
  for (const Layout& layout : kLayouts)
    ExpectRoundTrip(shape.packet, layout.layout, layout.name, as_exiv2);
}

INSTANTIATE_TEST_SUITE_P(Shapes, XmpShapeEncoding, ::testing::ValuesIn(xmp_test::XmpShapes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmpEncoding, PacketsDrawnAtRandomReadBackAsExiv2ReadsItsOwn) {
  for (uint32_t seed = 5001; seed <= 6500; ++seed) {
    const std::string packet = xmp_test::RandomXmpPacket(seed);
    for (const Layout& layout : kLayouts) {
      ExpectRoundTrip(packet, layout.layout, "seed " + std::to_string(seed) + " " + layout.name);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The packet exiv2 writes, with the store's name for the toolkit.
std::string Exiv2Layout(const std::string& packet, XmpLayout layout) {
  Exiv2::XmpData xmp;
  EXPECT_EQ(Exiv2::XmpParser::decode(xmp, packet), 0);
  std::string written;
  EXPECT_EQ(Exiv2::XmpParser::encode(written, xmp, static_cast<uint16_t>(layout)), 0);
  const std::string exiv2_name = "XMP Core 4.4.0-Exiv2";
  const size_t at = written.find(exiv2_name);
  if (at != std::string::npos) written.replace(at, exiv2_name.size(), "concord");
  return written;
}

TEST(XmpEncoding, LaysAPacketOutAsExiv2Does) {
  const char* const kSameShapes[] = {
      "Simple",           "Attributes",         "Bag",
      "SeqAndAlt",        "EmptyArrays",        "StructAsResource",
      "StructOfArrays",   "ArrayOfStructs",     "NestedArrays",
      "IptcStructs",      "QualifiedValue",     "QualifiedItems",
      "LightroomSidecar", "ExifToolPacket",     "DublinCoreSimpleValues",
      "EmptyElements",    "SeveralDescriptions"};
  for (const char* name : kSameShapes) {
    const auto shape = std::find_if(xmp_test::XmpShapes().begin(), xmp_test::XmpShapes().end(),
                                    [&](const auto& s) { return std::string(s.name) == name; });
    ASSERT_NE(shape, xmp_test::XmpShapes().end()) << name;
    for (const Layout& layout : kLayouts) {
      Exiv2::XmpData ours;
      ASSERT_TRUE(StoreDecode(shape->packet, &ours)) << name;
      EXPECT_EQ(StoreEncode(ours, layout.layout), Exiv2Layout(shape->packet, layout.layout))
          << name << " " << layout.name;
    }
  }
}

struct ValueCase {
  const char* name;
  std::string value;
};

class XmpValueEncoding : public ::testing::TestWithParam<ValueCase> {};

// Refused, kept, or changed as exiv2 refuses, keeps or changes it.
TEST_P(XmpValueEncoding, IsWrittenAsExiv2WritesIt) {
  Exiv2::XmpData xmp;
  xmp.add(Exiv2::XmpKey("Xmp.dc.format"),
          std::make_unique<Exiv2::XmpTextValue>(GetParam().value).get());
  Exiv2::LangAltValue languages;
  languages.value_["x-default"] = GetParam().value;
  xmp.add(Exiv2::XmpKey("Xmp.dc.title"), &languages);
  Exiv2::XmpArrayValue items(Exiv2::xmpBag);
  items.read(GetParam().value);
  xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), &items);
  for (const Layout& layout : kLayouts) {
    bool written = false;
    const std::string mine = StoreEncode(xmp, layout.layout, &written);
    std::string theirs;
    const bool exiv2_wrote =
        Exiv2::XmpParser::encode(theirs, xmp, static_cast<uint16_t>(layout.layout)) == 0;
    // What exiv2 writes but cannot read back (U+FFFE is no XML character)
    // is refused instead.
    if (exiv2_wrote && xmp_test::Exiv2Decoding(theirs) == "refused") {
      EXPECT_FALSE(written) << layout.name << "\n" << mine;
      continue;
    }
    ASSERT_EQ(written, exiv2_wrote) << layout.name;
    if (written) {
      EXPECT_EQ(xmp_test::Exiv2Decoding(mine), xmp_test::Exiv2Decoding(theirs));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, XmpValueEncoding,
    ::testing::Values(ValueCase{"Markup", "a & <b> \"c\" 'd'"},
                      ValueCase{"TabsAndLineEnds", "a\tb\nc\r\nd\re"},
                      ValueCase{"Controls",
                                "a\x01"
                                "b\x1f"
                                "c\x7f"
                                "d"},
                      ValueCase{"C1Controls",
                                "a\xC2\x85"
                                "b\xC2\x9F"},
                      ValueCase{"Nul", std::string("ab\0cd", 5)}, ValueCase{"NotUtf8", "caf\xE9"},
                      ValueCase{"Truncated", "caf\xC3"}, ValueCase{"Fffe", "a\xEF\xBF\xBE"},
                      ValueCase{"Ffff", "a\xEF\xBF\xBF"}, ValueCase{"Astral", "\xF0\x9F\x98\x80"},
                      ValueCase{"LineSeparator",
                                "a\xE2\x80\xA8"
                                "b"},
                      ValueCase{"CdataEnd", "a]]>b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmpEncoding, NoPropertiesGiveNoPacket) {
  for (const Layout& layout : kLayouts) {
    bool written = false;
    EXPECT_EQ(StoreEncode(Exiv2::XmpData(), layout.layout, &written), "");
    EXPECT_TRUE(written);
  }
}

// Data exiv2 cannot encode either: the datum and why are named.
TEST(XmpEncoding, RefusesPathsThroughSimpleValues) {
  Exiv2::XmpData xmp;
  xmp["Xmp.dc.format"] = "x";
  xmp.add(Exiv2::XmpKey("Xmp.dc.format/dc:type"), std::make_unique<Exiv2::XmpTextValue>("y").get());
  std::string packet;
  std::string reason;
  EXPECT_FALSE(concord::store::EncodeXmpData(xmp, XmpLayout::kCompact, &packet, &reason));
  EXPECT_NE(reason.find("Xmp.dc.format/dc:type"), std::string::npos) << reason;
  std::string theirs;
  EXPECT_NE(Exiv2::XmpParser::encode(theirs, xmp), 0);
}

// A long text is an element, which a reader streams, even in the compact
// layout; it reads back whole.
TEST(XmpEncoding, ALongValueIsAnElement) {
  Exiv2::XmpData xmp;
  const std::string text(100000, 'a');
  xmp["Xmp.dc.format"] = text;
  const std::string packet = StoreEncode(xmp, XmpLayout::kCompact);
  EXPECT_NE(packet.find("<dc:format>aaa"), std::string::npos);
  Exiv2::XmpData back;
  ASSERT_TRUE(StoreDecode(packet, &back));
  EXPECT_EQ(back.findKey(Exiv2::XmpKey("Xmp.dc.format"))->toString(), text);
}

TEST(XmpEncoding, APacketThatNamedItsResourceKeepsTheName) {
  const std::string about = "uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b";
  concord::store::XmpPacket xmp;
  Exiv2::XmpData data;
  ASSERT_TRUE(StoreDecode(
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"" +
          about +
          "\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:xmp=\"http://ns.adobe.com/xap/"
          "1.0/\" dc:format=\"image/jpeg\" xmp:Rating=\"1\"/></rdf:RDF></x:xmpmeta>",
      &data));
  xmp.Load(std::move(data));
  for (const Layout& layout : kLayouts) {
    std::string packet;
    std::string reason;
    ASSERT_TRUE(concord::store::EncodeXmpPacket(xmp, layout.layout, &packet, &reason)) << reason;
    // The sidecar's layout writes a description per namespace: each is named.
    const size_t named = layout.layout == XmpLayout::kSidecar ? 3 : 1;
    size_t count = 0;
    for (size_t at = packet.find("rdf:about=\"" + about + "\""); at != std::string::npos;
         at = packet.find("rdf:about=\"" + about + "\"", at + 1))
      ++count;
    EXPECT_EQ(count, named) << layout.name << "\n" << packet;
    EXPECT_EQ(packet.find("rdf:about=\"\""), std::string::npos) << layout.name;
  }
}

// --- ExifTool, the independent reader ---

// The texts of a decoding ExifTool shows as they are: simple values, items
// and language texts, without surrounding spaces or control characters
// (which ExifTool's listing changes), and neither dates nor fractions
// (which it converts even with -n).
std::multiset<std::string> Texts(const Exiv2::XmpData& xmp) {
  std::multiset<std::string> texts;
  const auto plain = [](const std::string& text) {
    const bool date = text.size() >= 5 && std::isdigit(static_cast<unsigned char>(text[0])) &&
                      (text[4] == '-' || text[4] == ':' || text[2] == ':');
    return !text.empty() && text.find_first_of("|/\t\n\r\x7f") == std::string::npos &&
           text.front() != ' ' && text.back() != ' ' && !date;
  };
  for (const Exiv2::Xmpdatum& datum : xmp) {
    // Qualifiers, the description's own language and type, and RDF's own
    // names are not values.
    const std::string key = datum.key();
    if (key.find("/?") != std::string::npos || key.find("rdf:") != std::string::npos ||
        key.rfind("Xmp.xml.", 0) == 0 || key.rfind("Xmp.rdf.", 0) == 0)
      continue;
    if (datum.typeId() == Exiv2::langAlt) {
      for (const auto& [language, text] :
           dynamic_cast<const Exiv2::LangAltValue&>(datum.value()).value_) {
        if (plain(text)) texts.insert(text);
      }
    } else if (datum.typeId() == Exiv2::xmpText) {
      const std::string& text = dynamic_cast<const Exiv2::XmpTextValue&>(datum.value()).value_;
      if (plain(text)) texts.insert(text);
    } else {
      for (long i = 0; i < datum.count(); ++i) {
        if (plain(datum.toString(i))) texts.insert(datum.toString(i));
      }
    }
  }
  return texts;
}

std::multiset<std::string> ExifToolTexts(const std::string& file) {
  std::multiset<std::string> texts;
  for (const auto& [tag, values] : store_test::ExifToolTags(file, {"-n", "-XMP:all"})) {
    if (tag == "XMP-x:XMPToolkit") continue;
    for (const std::string& value : values) texts.insert(value == "true" ? "True" : value);
  }
  return texts;
}

TEST(XmpEncoding, ExifToolReadsBackEveryValue) {
  if (!store_test::HaveExifTool()) GTEST_SKIP() << "exiftool was not found";
  store_test::ScratchDir dir;
  int files = 0;
  for (const xmp_test::NamedPacket& shape : xmp_test::XmpShapes()) {
    Exiv2::XmpData xmp;
    if (!StoreDecode(shape.packet, &xmp) || xmp.empty()) continue;
    const std::multiset<std::string> ours = Texts(xmp);
    // The compact layout is the JPEG one with line breaks.
    for (const Layout& layout : {kLayouts[0], kLayouts[2]}) {
      bool written = false;
      const std::string packet = StoreEncode(xmp, layout.layout, &written);
      if (!written) continue;
      const std::string file =
          dir.path() + "/" + shape.name + "_" + layout.name + std::to_string(files++) + ".xmp";
      store_test::WriteFile(file, std::vector<uint8_t>(packet.begin(), packet.end()));
      const std::multiset<std::string> seen = ExifToolTexts(file);
      for (const std::string& text : ours) {
        EXPECT_GE(seen.count(text), ours.count(text))
            << shape.name << " " << layout.name << ": ExifTool misses \"" << text << "\"\n"
            << packet;
      }
    }
  }
}

// Packets ExifTool writes itself decode as exiv2 decodes them, and what
// the store writes of them ExifTool reads back.
TEST(XmpEncoding, PacketsExifToolWritesDecodeAsExiv2DecodesThem) {
  if (!store_test::HaveExifTool()) GTEST_SKIP() << "exiftool was not found";
  store_test::ScratchDir dir;
  const std::vector<std::vector<std::string>> writes = {
      {"-XMP-dc:Subject=a", "-XMP-dc:Subject=b & c", "-XMP-dc:Title=T", "-XMP-dc:Title-de=D",
       "-XMP-xmp:Rating=3", "-XMP-dc:Creator=Ann"},
      {"-XMP-iptcExt:LocationShownCity=Paris", "-XMP-iptcExt:LocationShownCountryCode=FR",
       "-XMP-iptcCore:CreatorCity=Lyon", "-XMP-photoshop:City=Lyon",
       "-XMP-xmpMM:DocumentID=xmp.did:1"},
      {"-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=10,H=20,Unit=pixel},RegionList=[{Name="
       "Ann,Type=Face,Area={X=0.5,Y=0.5,W=0.1,H=0.1,Unit=normalized}}]}",
       "-XMP-exif:GPSLatitude=45.76", "-XMP-exif:DateTimeOriginal=2024:06:12 09:30:15+02:00"},
  };
  for (size_t i = 0; i < writes.size(); ++i) {
    const std::string file = dir.path() + "/written" + std::to_string(i) + ".xmp";
    std::vector<std::string> args = {"-q", "-o", file};
    args.insert(args.end(), writes[i].begin(), writes[i].end());
    ASSERT_EQ(concord_tool_test::ExifTool(args).status, 0);
    const std::vector<uint8_t> bytes = store_test::ReadFile(file);
    const std::string packet(bytes.begin(), bytes.end());
    EXPECT_EQ(xmp_test::StoreDecoding(packet), xmp_test::Exiv2Decoding(packet)) << packet;
    Exiv2::XmpData xmp;
    ASSERT_TRUE(StoreDecode(packet, &xmp));
    const std::multiset<std::string> before = ExifToolTexts(file);
    for (const Layout& layout : kLayouts) {
      ExpectRoundTrip(packet, layout.layout, file);
      const std::string rewritten =
          dir.path() + "/again" + std::to_string(i) + layout.name + ".xmp";
      const std::string encoded = StoreEncode(xmp, layout.layout);
      store_test::WriteFile(rewritten, std::vector<uint8_t>(encoded.begin(), encoded.end()));
      EXPECT_EQ(ExifToolTexts(rewritten), before) << layout.name << "\n" << encoded;
    }
  }
}

}  // namespace
