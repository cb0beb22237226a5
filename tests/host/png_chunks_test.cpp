// SPDX-License-Identifier: MIT
// The PNG chunk code on files built here byte by byte: what a corrupt file
// is refused for, the Exif and XMP it finds in each chunk form writers use,
// and a rewrite that keeps every other chunk and the bytes after IEND.
#include "host/png_chunks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "store_test_support.h"

namespace {

using concord_host::PngLayout;
using concord_host::PngMetadata;
using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Put32(uint32_t v, Bytes* out) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

Bytes Chunk(const std::string& type, const Bytes& data) {
  Bytes out;
  Put32(static_cast<uint32_t>(data.size()), &out);
  Bytes body = Of(type);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))), &out);
  return out;
}

Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
  out.resize(size);
  return out;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const Bytes kIhdr = Chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
const Bytes kIdat = Chunk("IDAT", Deflate({0, 0x80}));
const Bytes kIend = Chunk("IEND", {});
const Bytes kTiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // an empty IFD0

Bytes Png(std::vector<Bytes> middle, const Bytes& tail = {}) {
  Bytes out = kSignature;
  out.insert(out.end(), kIhdr.begin(), kIhdr.end());
  for (const Bytes& chunk : middle) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), kIend.begin(), kIend.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// "Raw profile type exif" text as ImageMagick and exiv2 write it.
std::string RawProfile(const Bytes& data, bool upper = false) {
  static const char* kLower = "0123456789abcdef";
  static const char* kUpper = "0123456789ABCDEF";
  std::string hex;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i % 36 == 0) hex += "\n";
    hex += (upper ? kUpper : kLower)[data[i] >> 4];
    hex += (upper ? kUpper : kLower)[data[i] & 15];
  }
  return "\nexif\n" + std::string(8 - std::to_string(data.size()).size(), ' ') +
         std::to_string(data.size()) + hex + "\n";
}

Bytes Keyworded(const std::string& keyword, const Bytes& rest) {
  Bytes data = Of(keyword);
  data.push_back(0);
  data.insert(data.end(), rest.begin(), rest.end());
  return data;
}

bool Parse(const Bytes& file, PngLayout* layout, std::string* error) {
  return concord_host::ParsePngLayout(file, layout, error);
}

TEST(PngChunks, RefusesCorruptFiles) {
  const Bytes good = Png({kIdat});
  Bytes bad_crc = good;
  bad_crc[kSignature.size() + kIhdr.size() + 9] ^= 1;  // a byte of IDAT's data
  Bytes bad_type = good;
  bad_type[kSignature.size() + kIhdr.size() + 4] = '1';
  Bytes long_chunk = good;
  long_chunk[kSignature.size() + kIhdr.size() + 3] = 0x7F;  // IDAT's length
  const struct {
    const char* name;
    Bytes file;
    const char* error;  // a part of the error text
  } cases[] = {
      {"empty", {}, "signature"},
      {"signature only", kSignature, "ends before"},
      {"bad CRC", bad_crc, "CRC"},
      {"bad chunk type", bad_type, "chunk type"},
      {"chunk past the end", long_chunk, "runs past"},
      {"no IEND", Bytes(good.begin(), good.end() - 12), "ends before"},
      {"no IDAT", Png({}), "IDAT"},
      {"IDAT first",
       [] {
         Bytes out = kSignature;
         out.insert(out.end(), kIdat.begin(), kIdat.end());
         return out;
       }(),
       "IHDR"},
      {"two IHDR", Png({kIhdr, kIdat}), "second IHDR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PngLayout layout;
    std::string error;
    EXPECT_FALSE(Parse(c.file, &layout, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  PngLayout layout;
  std::string error;
  EXPECT_TRUE(Parse(good, &layout, &error)) << error;
}

// Exif in eXIf or in any of the three text chunks of the legacy form, XMP
// plain or compressed; eXIf wins over the legacy chunk.
TEST(PngChunks, ReadsEveryChunkForm) {
  Bytes with_header = Of(std::string("Exif\0\0", 6));
  with_header.insert(with_header.end(), kTiff.begin(), kTiff.end());
  const Bytes legacy_text = Of(RawProfile(with_header));
  const Bytes legacy_upper = Of(RawProfile(kTiff, true));
  const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  const Bytes other_exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* name;
    std::vector<Bytes> chunks;
    Bytes exif;
    bool legacy;
    std::string xmp;
  } cases[] = {
      {"eXIf", {Chunk("eXIf", kTiff), kIdat}, kTiff, false, ""},
      {"zTXt",
       {Chunk("zTXt", Keyworded("Raw profile type exif",
                                [&] {
                                  Bytes rest = {0};
                                  const Bytes z = Deflate(legacy_text);
                                  rest.insert(rest.end(), z.begin(), z.end());
                                  return rest;
                                }())),
        kIdat},
       kTiff,
       true,
       ""},
      {"tEXt, upper-case hex",
       {Chunk("tEXt", Keyworded("Raw profile type exif", legacy_upper)), kIdat},
       kTiff,
       true,
       ""},
      {"iTXt compressed",
       {Chunk("iTXt", Keyworded("Raw profile type exif",
                                [&] {
                                  Bytes rest = {1, 0, 0, 0};
                                  const Bytes z = Deflate(legacy_text);
                                  rest.insert(rest.end(), z.begin(), z.end());
                                  return rest;
                                }())),
        kIdat},
       kTiff,
       true,
       ""},
      {"eXIf wins",
       {Chunk("tEXt", Keyworded("Raw profile type exif", legacy_upper)), Chunk("eXIf", other_exif),
        kIdat},
       other_exif,
       false,
       ""},
      {"XMP",
       {kIdat, Chunk("iTXt", Keyworded("XML:com.adobe.xmp",
                                       [&] {
                                         Bytes rest = {0, 0, 0, 0};
                                         rest.insert(rest.end(), packet.begin(), packet.end());
                                         return rest;
                                       }()))},
       {},
       false,
       packet},
      {"XMP compressed",
       {Chunk("iTXt", Keyworded("XML:com.adobe.xmp",
                                [&] {
                                  Bytes rest = {1, 0, 'f', 'r', 0, 0};
                                  const Bytes z = Deflate(Of(packet));
                                  rest.insert(rest.end(), z.begin(), z.end());
                                  return rest;
                                }())),
        kIdat},
       {},
       false,
       packet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Png(c.chunks);
    PngLayout layout;
    PngMetadata metadata;
    std::string error;
    ASSERT_TRUE(Parse(file, &layout, &error)) << error;
    ASSERT_TRUE(concord_host::ReadPngMetadata(file, layout, &metadata, &error)) << error;
    EXPECT_EQ(metadata.exif.value_or(Bytes()), c.exif);
    EXPECT_EQ(metadata.exif_from_legacy, c.legacy);
    EXPECT_EQ(metadata.xmp.value_or(""), c.xmp);
  }
}

// A metadata chunk that cannot be decoded refuses the file: rewriting it
// would drop what it holds.
TEST(PngChunks, RefusesUndecodableMetadata) {
  const std::string short_profile = "\nexif\n      20\n" + std::string(38, 'a') + "\n";
  const struct {
    const char* name;
    Bytes chunk;
  } cases[] = {
      {"corrupt zlib", Chunk("zTXt", Keyworded("Raw profile type exif", {0, 1, 2, 3, 4}))},
      {"unknown compression", Chunk("zTXt", Keyworded("Raw profile type exif", {1}))},
      {"too few hex digits", Chunk("tEXt", Keyworded("Raw profile type exif", Of(short_profile)))},
      {"not hex", Chunk("tEXt", Keyworded("Raw profile type exif", Of("\nexif\n 2\nzz\n")))},
      {"no length", Chunk("tEXt", Keyworded("Raw profile type exif", Of("\nexif\n")))},
      {"XMP cut short", Chunk("iTXt", Keyworded("XML:com.adobe.xmp", {0, 0, 'e', 'n'}))},
      {"XMP corrupt zlib", Chunk("iTXt", Keyworded("XML:com.adobe.xmp", {1, 0, 0, 0, 9, 9}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Png({c.chunk, kIdat});
    PngLayout layout;
    PngMetadata metadata;
    std::string error;
    ASSERT_TRUE(Parse(file, &layout, &error)) << error;
    EXPECT_FALSE(concord_host::ReadPngMetadata(file, layout, &metadata, &error));
    EXPECT_FALSE(error.empty());
  }
}

// The new chunks follow IHDR; every old metadata chunk goes, everything else
// stays in its order, with the bytes after IEND.
TEST(PngChunks, RewriteKeepsEveryOtherChunk) {
  const Bytes text = Chunk("tEXt", Keyworded("Comment", Of("kept")));
  const Bytes gamma = Chunk("gAMA", {0, 0, 0xB1, 0x8F});
  const Bytes file =
      Png({gamma, Chunk("eXIf", kTiff), kIdat, text,
           Chunk("iTXt", Keyworded("XML:com.adobe.xmp", Of(std::string(4, '\0') + "<old/>")))},
          Of("trailing"));
  PngLayout layout;
  std::string error;
  ASSERT_TRUE(Parse(file, &layout, &error)) << error;
  concord_host::PngMetadataUpdate update;
  const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  update.exif = exif;
  update.xmp = "<new/>";
  Bytes out;
  ASSERT_TRUE(concord_host::RewritePngMetadata(file, layout, update, &out, &error)) << error;
  const Bytes expected = [&] {
    Bytes e =
        Png({Chunk("eXIf", exif),
             Chunk("iTXt", Keyworded("XML:com.adobe.xmp", Of(std::string(4, '\0') + "<new/>"))),
             gamma, kIdat, text},
            Of("trailing"));
    return e;
  }();
  EXPECT_EQ(out, expected);
  PngLayout after;
  ASSERT_TRUE(Parse(out, &after, &error)) << error;
  EXPECT_EQ(concord_host::PngImageChunks(file, layout), concord_host::PngImageChunks(out, after));

  // Nothing to write: the metadata chunks are only dropped.
  ASSERT_TRUE(concord_host::RewritePngMetadata(file, layout, {}, &out, &error)) << error;
  EXPECT_EQ(out, Png({gamma, kIdat, text}, Of("trailing")));
}

// The store refuses a corrupt PNG with the reason and leaves it as it is.
TEST(PngChunks, StoreRefusesACorruptFile) {
  store_test::ScratchDir dir;
  const std::string file = dir.CopyFormat("full.png");
  Bytes bytes = store_test::ReadFile(file);
  bytes[bytes.size() - 20] ^= 0xFF;  // inside IDAT
  store_test::WriteFile(file, bytes);
  std::string reason;
  EXPECT_FALSE(concord_host::OpenExivStore(file, &reason));
  EXPECT_NE(reason.find("CRC"), std::string::npos) << reason;
  EXPECT_EQ(store_test::ReadFile(file), bytes);
}

}  // namespace
