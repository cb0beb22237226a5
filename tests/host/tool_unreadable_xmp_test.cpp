// SPDX-License-Identifier: MIT
// XMP packets that cannot be parsed (a broken tag, an entity bomb, an
// external entity, nesting a hundred thousand levels deep) in a JPEG, a
// PNG and a camera raw original: read warns on standard error and in its
// JSON, check says "XMP unreadable" rather than "(none)", a write or sync
// of a file written in place is refused and leaves it as it was, and no
// entity is expanded nor any outside file read.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/tool_test_support.h"
#include "host/xmp_test_packets.h"

namespace {

using namespace concord_tool_test;

// Stored in the file the external entity points to; finding it in any output would show that the
// file was read.
constexpr char kSecret[] = "SECRET-TEXT-42";

// before goes ahead of the root element, where XML wants a declaration or DOCTYPE. city is
// inserted without escaping, so that an entity reference like "&e9;" stays a reference.
std::string Packet(const std::string& before, const std::string& city) {
  return before +
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
         "photoshop:City=\"" +
         city + "\"/></rdf:RDF></x:xmpmeta>";
}

// Relies on the prologue declaring an entity named e9.
std::string EntityBomb() { return Packet(xmp_test::EntityBombPrologue(), "&e9;"); }

std::string ExternalEntity(const fs::path& secret) {
  return Packet(
      "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file://" + secret.string() + "\">]>",
      "&e;");
}

// The tags are balanced, so depth is the only thing unusual about the packet. Each level costs 7
// bytes: 9000 levels take 63000 and still fit a JPEG segment, while 100000 take 700000 and need a
// PNG chunk.
std::string Nested(int levels) {
  std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\">";
  for (int i = 0; i < levels; ++i) packet += "<a>";
  for (int i = 0; i < levels; ++i) packet += "</a>";
  return packet + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// The JPEG with its XMP segment's packet replaced.
std::string JpegWithPacket(const std::string& jpeg, const std::string& packet) {
  // The length is given because the signature ends in a zero byte, 28 characters and the zero,
  // which a plain literal conversion would cut off.
  const std::string signature("http://ns.adobe.com/xap/1.0/\0", 29);
  const size_t at = jpeg.find(signature);
  EXPECT_NE(at, std::string::npos);
  // Two marker bytes and two length bytes stand before the signature.
  const size_t start = at - 4;
  // The casts keep a byte of 0x80 or more from turning negative where char is signed.
  const size_t length =
      static_cast<uint8_t>(jpeg[start + 2]) << 8 | static_cast<uint8_t>(jpeg[start + 3]);
  const std::string payload = signature + packet;
  // The length field has two bytes and counts itself, hence the 2 added to the payload.
  EXPECT_LE(payload.size() + 2, 0xFFFFu);
  std::string segment = "\xFF\xE1";
  // High byte first: a payload of 1000 bytes is written as 1002, or 03 EA.
  segment += static_cast<char>((payload.size() + 2) >> 8);
  segment += static_cast<char>((payload.size() + 2) & 0xFF);
  // The old segment ends at start + 2 + length, as its length leaves out the marker.
  return jpeg.substr(0, start) + segment + payload + jpeg.substr(start + 2 + length);
}

// Lays out a chunk as length, type, data and checksum, with numbers high byte first. The length
// counts the data alone, while the checksum covers type and data. 300 bytes of data give 00 00 01
// 2C.
std::string PngChunk(const std::string& type, const std::string& data) {
  std::string chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(data.size() >> shift);
  const std::string body = type + data;
  chunk += body;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(crc >> shift);
  return chunk;
}

// The PNG with its XMP chunk replaced by an uncompressed one holding packet.
std::string PngWithPacket(const std::string& png, const std::string& packet) {
  const size_t keyword = png.find("XML:com.adobe.xmp");
  EXPECT_NE(keyword, std::string::npos);
  // The keyword opens the chunk's data, after four bytes of length and four of type.
  const size_t start = keyword - 8;
  const uint32_t length =
      static_cast<uint8_t>(png[start]) << 24 | static_cast<uint8_t>(png[start + 1]) << 16 |
      static_cast<uint8_t>(png[start + 2]) << 8 | static_cast<uint8_t>(png[start + 3]);
  // 22 is the 17 characters of the keyword and five zeros: its terminator, the compression flag
  // and method, and the ends of an empty language tag and an empty translated keyword.
  const std::string chunk =
      PngChunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet);
  // Besides its data a chunk has 12 bytes: length, type and checksum, four each.
  return png.substr(0, start) + chunk + png.substr(start + 12 + length);
}

struct PacketCase {
  // Becomes the test's name, so it must be unique and hold only letters and digits.
  const char* label;
  const char* container;  // "jpg", "png" or "nef" (a raw original, read only)
  int packet;             // 0 broken tag, 1 entity bomb, 2 external entity, 3 deep
};

const PacketCase kPackets[] = {
    {"BrokenTagInJpeg", "jpg", 0},
    {"EntityBombInJpeg", "jpg", 1},
    {"ExternalEntityInJpeg", "jpg", 2},
    {"DeepInJpeg", "jpg", 3},
    {"EntityBombInPng", "png", 1},
    {"ExternalEntityInPng", "png", 2},
    {"HundredThousandLevelsInPng", "png", 4},
    {"BrokenTagInRawOriginal", "nef", 0},
};

class UnreadableXmp : public ToolTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(UnreadableXmp, ReadWarnsCheckSaysUnreadableAndAWriteIsRefused) {
  const PacketCase& row = GetParam();
  const fs::path secret = dir_ / "secret.txt";
  // Written for every case, so the search for the secret below is the same for all rows.
  WriteBytes(secret, kSecret);
  const std::string container = row.container;
  std::string packet;
  switch (row.packet) {
    case 0:
      packet = Packet("", "Lyon");
      break;
    case 1:
      packet = EntityBomb();
      break;
    case 2:
      packet = ExternalEntity(secret);
      break;
    case 3:
      packet = Nested(9000);
      break;
    default:
      // Reached by packet value 4.
      packet = Nested(100000);
      break;
  }
  const fs::path file = dir_ / ("photo." + container);
  if (container == "jpg") {
    std::string jpeg = JpegWithPacket(ReadBytes(kSample), packet);
    // The packet was well formed until now; the closing tag no longer matches its opening one.
    // Both texts have 10 characters, so the segment length already written stays right.
    if (row.packet == 0) jpeg.replace(jpeg.find("</rdf:RDF>"), 10, "</rdf:RDX>");
    WriteBytes(file, jpeg);
  } else if (container == "png") {
    WriteBytes(file, PngWithPacket(ReadBytes(fs::path(kDataDir) / "formats" / "full.png"), packet));
  } else {
    std::string raw = ReadBytes(fs::path(kDataDir) / "formats" / "full.nef");
    const size_t tag = raw.find("</rdf:RDF>");
    // The raw file's own packet is broken in place, and the one built above is not used. Keeping
    // the length leaves every offset in the file valid.
    raw.replace(tag, 10, "</rdf:RDX>");
    WriteBytes(file, raw);
  }
  // The reference for both changes below.
  const std::string before = ReadBytes(file);
  const bool in_place = container != "nef";

  const ProcessResult read = Concord({"read", file.string()});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_NE(read.err.find(": warning: XMP unreadable: "), std::string::npos) << read.err;
  const ProcessResult json = Concord({"read", "--json", file.string()});
  EXPECT_NE(json.out.find("\"Warning\": \"XMP unreadable: "), std::string::npos) << json.out;
  const ProcessResult check = Concord({"check", file.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(file.string() + ": XMP unreadable: "), std::string::npos) << check.out;
  if (in_place) {
    EXPECT_EQ(check.out.find("XMP (none)"), std::string::npos) << check.out;
  }
  for (const ProcessResult& run : {read, json, check}) {
    EXPECT_EQ((run.out + run.err).find(kSecret), std::string::npos) << run.out << run.err;
    // Repeated text like this would be a trace of the entity bomb being expanded.
    EXPECT_EQ((run.out + run.err).find("lollollollollollol"), std::string::npos);
  }

  // Both commands run on the same file without a reset, so for the raw original sync starts with
  // whatever the write left beside it.
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"write", "City=Nice"}, std::vector<std::string>{"sync"}}) {
    std::vector<std::string> args = change;
    args.push_back(file.string());
    const ProcessResult run = Concord(args);
    SCOPED_TRACE(change.front());
    if (in_place) {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("the file's XMP packet cannot be read, so it is kept as it is"),
                std::string::npos)
          << run.err;
    } else {
      EXPECT_EQ(run.status, 0) << run.err;  // the change goes to the sidecar
    }
    EXPECT_EQ(ReadBytes(file), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Packets, UnreadableXmp, ::testing::ValuesIn(kPackets),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
