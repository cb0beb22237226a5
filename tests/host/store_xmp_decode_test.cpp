// SPDX-License-Identifier: MIT
// The store's XMP packet decoder against exiv2's: every shape of the table
// and thousands of packets drawn at random decode to the same keys, value
// types, values and forms in the same order, or are refused by both; what
// no reader may accept is refused with a reason; the packet is kept beside
// its properties; and a prefix a packet binds to a namespace of its own is
// never taken from the namespace exiv2 knows it for.
#include <gtest/gtest.h>

#include <string>

#include "host/store/xmp_decode.h"
#include "host/store/xmp_encode.h"
#include "xmp_test_packets.h"

namespace {

using xmp_test::DescribeXmp;
using xmp_test::Exiv2Decoding;
using xmp_test::NamedPacket;
using xmp_test::StoreDecoding;

class XmpShapeDecoding : public ::testing::TestWithParam<NamedPacket> {};

TEST_P(XmpShapeDecoding, GivesWhatExiv2Gives) {
  const NamedPacket& shape = GetParam();
  const std::string ours = StoreDecoding(shape.packet);
  if (!shape.ours_instead.empty()) {
    EXPECT_EQ(ours, shape.ours_instead);
    return;
  }
  EXPECT_EQ(ours, Exiv2Decoding(shape.packet));
}

INSTANTIATE_TEST_SUITE_P(Shapes, XmpShapeDecoding, ::testing::ValuesIn(xmp_test::XmpShapes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmpDecoding, PacketsDrawnAtRandomGiveWhatExiv2Gives) {
  int read = 0;
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    const std::string packet = xmp_test::RandomXmpPacket(seed);
    const std::string theirs = Exiv2Decoding(packet);
    ASSERT_EQ(StoreDecoding(packet), theirs) << "seed " << seed << ", the packet:\n" << packet;
    read += theirs != "refused";
  }
  // Both kinds are drawn: most packets read, many are refused.
  EXPECT_GT(read, 1000);
  EXPECT_LT(read, 2900);
}

struct Refusal {
  const char* name;
  std::string packet;
  const char* words;  // what the reason says
};

std::string Plain(const std::string& before, const std::string& value = "1") {
  return before +
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\" xmlns:t=\"http://test.example/t/\"><t:A>" +
         value + "</t:A></rdf:Description></rdf:RDF></x:xmpmeta>";
}

std::string Deep(int levels) {
  std::string open;
  std::string close;
  for (int i = 0; i < levels; ++i) {
    open += "<a>";
    close += "</a>";
  }
  return open + Plain("") + close;
}

class XmpRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(XmpRefusal, IsUnreadableWithAReasonAndNothingExpanded) {
  const Refusal& refusal = GetParam();
  Exiv2::XmpData xmp;
  std::string reason;
  EXPECT_FALSE(concord::store::DecodeXmpPacket(refusal.packet, &xmp, &reason));
  EXPECT_NE(reason.find(refusal.words), std::string::npos) << reason;
  EXPECT_TRUE(xmp.empty());
  // Kept as read, to be written back as it was.
  EXPECT_EQ(xmp.xmpPacket(), refusal.packet);
  EXPECT_EQ(Exiv2Decoding(refusal.packet), "refused");
}

INSTANTIATE_TEST_SUITE_P(
    Packets, XmpRefusal,
    ::testing::Values(
        Refusal{"DocumentType", Plain("<!DOCTYPE x>"), "document type"},
        Refusal{"Entity", Plain("<!DOCTYPE x [<!ENTITY e \"boom\">]>", "&e;"), "document type"},
        Refusal{"ExternalEntity",
                Plain("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>", "&e;"),
                "document type"},
        Refusal{"ExternalDocumentType", Plain("<!DOCTYPE x SYSTEM \"file:///etc/passwd\">", "&e;"),
                "document type"},
        Refusal{"UndeclaredEntity", Plain("", "&e;"), "undefined entity"},
        Refusal{"NineThousandLevels", Deep(9000), "nested more than 1001 levels"},
        Refusal{"OneLevelTooDeep", Deep(998), "nested more than 1001 levels"},
        Refusal{"Malformed", Plain("", "1</t:B><t:B>"), "not well-formed XML (mismatched tag"},
        Refusal{"Truncated", Plain("").substr(0, 120), "not well-formed XML"},
        Refusal{"NotUtf8", Plain("", "caf\xE9"), "not well-formed XML (not well-formed"},
        Refusal{"SurrogateInUtf8", Plain("", "\xED\xA0\x80"), "not well-formed XML"},
        Refusal{"UnknownEncoding", Plain("<?xml version=\"1.0\" encoding=\"bogus\"?>"),
                "not well-formed XML (unknown encoding"},
        Refusal{"TwoRoots", Plain("") + Plain(""), "junk after document element"},
        Refusal{"PropertyTwice", Plain("", "1</t:A><t:A>2"), "given twice"},
        Refusal{"ParseTypeLiteral", Plain("", "1</t:A><t:L rdf:parseType=\"Literal\"/><t:A>"),
                "rdf:parseType=\"Literal\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmpDecoding, KeepsThePacketBesideItsProperties) {
  const std::string packet = Plain("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
  Exiv2::XmpData xmp;
  std::string reason;
  ASSERT_TRUE(concord::store::DecodeXmpPacket(packet, &xmp, &reason)) << reason;
  EXPECT_EQ(xmp.xmpPacket(), packet);
  EXPECT_EQ(xmp.count(), 1);
  // Decoding the properties alone keeps no copy.
  Exiv2::XmpData bare;
  ASSERT_TRUE(concord::store::DecodeXmpProperties(packet, &bare, &reason)) << reason;
  EXPECT_TRUE(bare.xmpPacket().empty());
  EXPECT_EQ(DescribeXmp(bare), DescribeXmp(xmp));
}

std::string Bound(const std::string& prefix, const std::string& uri, const std::string& body) {
  return "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "xmlns:" +
         prefix + "=\"" + uri + "\" xmlns:t=\"http://test.example/t/\">" + body +
         "</rdf:Description></rdf:RDF>";
}

std::string Encoded(const std::string& packet) {
  Exiv2::XmpData xmp;
  std::string reason;
  EXPECT_TRUE(concord::store::DecodeXmpPacket(packet, &xmp, &reason)) << reason;
  std::string written;
  EXPECT_TRUE(
      concord::store::EncodeXmpData(xmp, concord::store::XmpLayout::kSidecar, &written, &reason))
      << reason;
  return written;
}

// exiv2 would move "dc" to the packet's namespace for the whole process, and
// every later packet would write Dublin Core under it.
TEST(XmpDecoding, APrefixBoundElsewhereGetsANumberAndTheKnownOneStays) {
  EXPECT_EQ(StoreDecoding(Bound("dc", "http://other.example/dc/", "<dc:A>1</dc:A>")),
            "Xmp.dc_1_.A\tXmpText\t[1]\tarray=0 struct=0\n");
  EXPECT_EQ(StoreDecoding(Bound("dc", "http://other.example/dc/",
                                "<t:S rdf:parseType=\"Resource\"><dc:F>1</dc:F></t:S>")),
            "Xmp.t.S\tXmpText\t[type=\"Struct\"]\tarray=0 struct=1\n"
            "Xmp.t.S/dc_1_:F\tXmpText\t[1]\tarray=0 struct=0\n");
  const std::string dublin_core =
      Bound("dc", "http://purl.org/dc/elements/1.1/", "<dc:format>image/jpeg</dc:format>");
  EXPECT_EQ(StoreDecoding(dublin_core), "Xmp.dc.format\tXmpText\t[image/jpeg]\tarray=0 struct=0\n");
  EXPECT_NE(Encoded(dublin_core).find("xmlns:dc=\"http://purl.org/dc/elements/1.1/\""),
            std::string::npos);
  // A prefix of this decoder's own, bound again elsewhere, likewise.
  EXPECT_EQ(StoreDecoding(Bound("cl", "http://one.example/", "<cl:A>1</cl:A>")),
            "Xmp.cl.A\tXmpText\t[1]\tarray=0 struct=0\n");
  EXPECT_EQ(StoreDecoding(Bound("cl", "http://two.example/", "<cl:A>1</cl:A>")),
            "Xmp.cl_1_.A\tXmpText\t[1]\tarray=0 struct=0\n");
  EXPECT_NE(Encoded(Bound("cl", "http://two.example/", "<cl:A>1</cl:A>"))
                .find("xmlns:cl_1_=\"http://two.example/\""),
            std::string::npos);
}

// exiv2 registers a namespace with a slash added, and would write the
// property back into another namespace.
TEST(XmpDecoding, ANamespaceIsWrittenBackAsItWasGiven) {
  const std::string packet = Bound("ns7", "http://slashless.example/ns", "<ns7:A>1</ns7:A>");
  EXPECT_EQ(StoreDecoding(packet), "Xmp.ns7.A\tXmpText\t[1]\tarray=0 struct=0\n");
  EXPECT_NE(Encoded(packet).find("xmlns:ns7=\"http://slashless.example/ns\""), std::string::npos);
}

}  // namespace
