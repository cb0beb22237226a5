// SPDX-License-Identifier: MIT
// The WebP chunk code on files built here byte by byte: what a corrupt file
// is refused for, the canvas and payloads it reads, and the rewrites of
// each layout writers make (simple lossy and lossless files gaining VP8X,
// animations, colour profiles, chunks after the metadata, bytes after the
// container, a last chunk without its pad byte).
#include "host/formats/webp_chunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_test_support.h"

namespace {

using concord::disk::MemoryByteSource;
using concord::formats::MetadataPayloads;
using concord::formats::WebpLayout;
using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

void PutLE(uint32_t value, int bytes, Bytes* out) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes Chunk(const std::string& type, const Bytes& data, bool pad = true) {
  Bytes out = Of(type);
  PutLE(static_cast<uint32_t>(data.size()), 4, &out);
  out.insert(out.end(), data.begin(), data.end());
  if (pad && data.size() % 2 != 0) out.push_back(0);
  return out;
}

// The container around the chunks; extra_size is added to its size field.
Bytes Riff(const std::vector<Bytes>& chunks, const Bytes& after = {}, int extra_size = 0) {
  Bytes body;
  for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
  Bytes out = Of("RIFF");
  PutLE(static_cast<uint32_t>(4 + body.size() + extra_size), 4, &out);
  out.insert(out.end(), {'W', 'E', 'B', 'P'});
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

Bytes Vp8x(uint8_t flags, uint32_t width, uint32_t height) {
  Bytes data = {flags, 0, 0, 0};
  PutLE(width - 1, 3, &data);
  PutLE(height - 1, 3, &data);
  return Chunk("VP8X", data);
}

// A lossless image header and a few bytes; odd-sized, so it takes a pad.
Bytes Lossless(uint32_t width, uint32_t height, bool alpha) {
  Bytes data = {0x2F};
  PutLE((width - 1) | ((height - 1) << 14) | (alpha ? 1u << 28 : 0), 4, &data);
  data.insert(data.end(), {1, 2, 3, 4});
  return Chunk("VP8L", data);
}

// A lossy key frame's header and a few bytes.
Bytes Lossy(uint16_t width, uint16_t height) {
  Bytes data = {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A};
  PutLE(width, 2, &data);
  PutLE(height, 2, &data);
  data.insert(data.end(), {7, 7});
  return Chunk("VP8 ", data);
}

const Bytes kTiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::string kPacket = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";

Bytes WithExifHeader(const Bytes& tiff) {
  Bytes out = Of(std::string("Exif\0\0", 6));
  out.insert(out.end(), tiff.begin(), tiff.end());
  return out;
}

bool Read(const Bytes& file, WebpLayout* layout, std::string* error) {
  return concord::formats::ReadWebpLayout(MemoryByteSource(file), layout, error);
}

bool Rewrite(const Bytes& file, const MetadataPayloads& update, Bytes* out, std::string* error) {
  WebpLayout layout;
  if (!Read(file, &layout, error)) return false;
  concord::disk::NewFileLayout planned;
  if (!concord::formats::PlanWebpRewrite(layout, update, &planned, error)) return false;
  return store_test::NewFileBytes(planned, file, out, error);
}

TEST(WebpChunks, RefusesCorruptFiles) {
  const Bytes image = Lossless(16, 16, false);
  const struct {
    const char* name;
    Bytes file;
    const char* error;  // a part of the error text
  } cases[] = {
      {"empty", {}, "not a WebP file"},
      {"another RIFF form",
       [] {
         Bytes out = Riff({Lossless(16, 16, false)});
         out[8] = 'A';
         return out;
       }(),
       "not a WebP file"},
      {"a chunk header cut short", Riff({image, Of("VP8")}), "cut short"},
      {"a chunk past the end", Riff({Chunk("VP8L", Bytes(20))}, {}, -8), "runs past"},
      {"VP8X not first", Riff({image, Vp8x(0, 16, 16)}), "not the first"},
      {"VP8X too short", Riff({Chunk("VP8X", Bytes(6)), image}), "VP8X chunk has 6 bytes"},
      {"no image", Riff({Chunk("EXIF", kTiff)}), "no image data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebpLayout layout;
    std::string error;
    EXPECT_FALSE(Read(c.file, &layout, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// The canvas comes from VP8X, or from a simple file's image header; the
// payloads from the first EXIF and XMP chunks, Exif without the header
// some writers put first.
TEST(WebpChunks, ReadsTheCanvasAndThePayloads) {
  const struct {
    const char* name;
    Bytes file;
    uint32_t width, height;
    bool alpha;
    Bytes exif;  // empty for none
    std::string xmp;
  } cases[] = {
      {"simple lossless", Riff({Lossless(300, 200, false)}), 300, 200, false, {}, ""},
      {"simple lossless with alpha", Riff({Lossless(5, 7, true)}), 5, 7, true, {}, ""},
      {"simple lossy", Riff({Lossy(640, 480)}), 640, 480, false, {}, ""},
      {"extended",
       Riff({Vp8x(0x0C, 1000, 800), Lossy(640, 480), Chunk("EXIF", kTiff),
             Chunk("XMP ", Of(kPacket))}),
       1000, 800, false, kTiff, kPacket},
      {"Exif with its header, twice",
       Riff({Vp8x(0x08, 16, 16), Lossless(16, 16, false), Chunk("EXIF", WithExifHeader(kTiff)),
             Chunk("EXIF", Bytes(14, 1))}),
       16, 16, false, kTiff, ""},
      {"metadata without VP8X",
       Riff({Lossless(9, 9, false), Chunk("XMP ", Of(kPacket))}),
       9,
       9,
       false,
       {},
       kPacket},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebpLayout layout;
    MetadataPayloads payloads;
    std::string error;
    ASSERT_TRUE(Read(c.file, &layout, &error)) << error;
    ASSERT_TRUE(
        concord::formats::ReadWebpMetadata(MemoryByteSource(c.file), layout, &payloads, &error));
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.alpha, c.alpha);
    EXPECT_EQ(payloads.exif.value_or(Bytes()), c.exif);
    EXPECT_EQ(payloads.xmp.value_or(""), c.xmp);
  }
}

// Each layout rewritten: VP8X first (added with the image's canvas and
// alpha when a simple file gains metadata, its flags saying which payloads
// follow), every other chunk in its order, the new EXIF and XMP chunks
// right after the image data, the bytes after the container after it.
TEST(WebpChunks, RewritesEveryLayout) {
  MetadataPayloads both;
  both.exif = kTiff;
  both.xmp = kPacket;
  MetadataPayloads xmp_only;
  xmp_only.xmp = kPacket;
  const Bytes exif = Chunk("EXIF", kTiff);
  const Bytes xmp = Chunk("XMP ", Of(kPacket));
  const Bytes old_exif = Chunk("EXIF", Bytes(31, 5));
  const Bytes icc = Chunk("ICCP", Bytes(12, 3));
  const Bytes anim = Chunk("ANIM", Bytes(6, 0));
  const Bytes frame = Chunk("ANMF", Bytes(25, 9));
  const Bytes alph = Chunk("ALPH", Bytes(3, 8));
  const Bytes other = Chunk("ABCD", Of("kept"));
  const Bytes lossless = Lossless(40, 30, false);
  // A lossless image of odd length with its pad byte missing at the end.
  Bytes unpadded = Lossless(40, 30, false);
  unpadded.pop_back();
  const struct {
    const char* name;
    Bytes file;
    MetadataPayloads update;
    Bytes expected;
  } cases[] = {
      {"a simple lossless file gains both", Riff({lossless}), both,
       Riff({Vp8x(0x0C, 40, 30), lossless, exif, xmp})},
      {"a simple file with alpha gains XMP", Riff({Lossless(8, 4, true)}), xmp_only,
       Riff({Vp8x(0x14, 8, 4), Lossless(8, 4, true), xmp})},
      {"a simple lossy file stays simple", Riff({Lossy(64, 48)}), {}, Riff({Lossy(64, 48)})},
      {"an animation keeps its flags and frames",
       Riff({Vp8x(0x2A, 100, 50), icc, anim, frame, frame, old_exif, other}), xmp_only,
       Riff({Vp8x(0x26, 100, 50), icc, anim, frame, frame, xmp, other})},
      {"removing both keeps VP8X, its flags cleared",
       Riff({Vp8x(0x1C, 40, 30), alph, Lossy(40, 30), exif, xmp}),
       {},
       Riff({Vp8x(0x10, 40, 30), alph, Lossy(40, 30)})},
      {"metadata between the image chunks goes after them",
       Riff({Vp8x(0x18, 40, 30), alph, old_exif, Lossy(40, 30)}), both,
       Riff({Vp8x(0x1C, 40, 30), alph, Lossy(40, 30), exif, xmp})},
      {"bytes after the container stay after it", Riff({lossless}, Of("tail")), both,
       Riff({Vp8x(0x0C, 40, 30), lossless, exif, xmp}, Of("tail"))},
      {"a last chunk without its pad byte gets one", Riff({unpadded}), both,
       Riff({Vp8x(0x0C, 40, 30), lossless, exif, xmp})},
      {"an odd packet is padded", Riff({lossless}),
       [] {
         MetadataPayloads odd;
         odd.xmp = "<odd/>.";
         return odd;
       }(),
       Riff({Vp8x(0x04, 40, 30), lossless, Chunk("XMP ", Of("<odd/>."))})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    std::string error;
    ASSERT_TRUE(Rewrite(c.file, c.update, &out, &error)) << error;
    EXPECT_EQ(out, c.expected);
  }
}

// A simple file whose image header gives no canvas cannot get the VP8X
// chunk metadata needs; without metadata it is copied as it is.
TEST(WebpChunks, NoCanvasNoMetadata) {
  const Bytes file = Riff({Chunk("VP8L", Bytes(9, 0))});
  MetadataPayloads xmp_only;
  xmp_only.xmp = kPacket;
  Bytes out;
  std::string error;
  EXPECT_FALSE(Rewrite(file, xmp_only, &out, &error));
  EXPECT_NE(error.find("size of its image cannot be read"), std::string::npos) << error;
  ASSERT_TRUE(Rewrite(file, {}, &out, &error)) << error;
  EXPECT_EQ(out, file);
}

}  // namespace
