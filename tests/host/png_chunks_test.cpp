// SPDX-License-Identifier: MIT
// The PNG chunk code on files built here byte by byte: what a corrupt file
// is refused for, the Exif and XMP it finds in each chunk form writers use,
// and a rewrite that keeps every other chunk and the bytes after IEND.
#include "host/formats/png_chunks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "host/formats/kept_stretches.h"
#include "store_test_support.h"

namespace {

using concord::disk::MemoryByteSource;
using concord::formats::PngLayout;
using concord::formats::PngMetadata;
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

Bytes Joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Bytes Keyworded(const std::string& keyword, const Bytes& rest) {
  Bytes data = Of(keyword);
  data.push_back(0);
  data.insert(data.end(), rest.begin(), rest.end());
  return data;
}

bool Parse(const Bytes& file, PngLayout* layout, std::string* error) {
  return concord::formats::ReadPngLayout(MemoryByteSource(file), layout, error);
}

bool ReadMetadata(const Bytes& file, const PngLayout& layout, PngMetadata* metadata,
                  std::string* error) {
  return concord::formats::ReadPngMetadata(MemoryByteSource(file), layout, metadata, error);
}

// The file a save writes: the planned head, then the kept chunks copied.
bool Rewrite(const Bytes& file, const PngLayout& layout,
             const concord::formats::PngMetadataUpdate& update, Bytes* out, std::string* error) {
  concord::disk::NewFileLayout planned;
  if (!concord::formats::PlanPngRewrite(layout, update, &planned, error)) return false;
  return store_test::NewFileBytes(planned, file, out, error);
}

TEST(PngChunks, RefusesCorruptFiles) {
  const Bytes gamma = Chunk("gAMA", {0, 0, 0xB1, 0x8F});
  const Bytes good = Png({kIdat});
  Bytes bad_crc = good;
  bad_crc[kSignature.size() + 9] ^= 1;  // a byte of IHDR's data
  Bytes bad_gamma_crc = Png({gamma, kIdat});
  bad_gamma_crc[kSignature.size() + kIhdr.size() + 9] ^= 1;
  Bytes bad_exif_crc = Png({Chunk("eXIf", kTiff), kIdat});
  bad_exif_crc[kSignature.size() + kIhdr.size() + 9] ^= 1;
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
      {"bad CRC of an ancillary chunk", bad_gamma_crc, "CRC"},
      {"bad CRC of the Exif chunk", bad_exif_crc, "CRC"},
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
       {Chunk("zTXt", Keyworded("Raw profile type exif", Joined({0}, Deflate(legacy_text)))),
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
       {Chunk("iTXt",
              Keyworded("Raw profile type exif", Joined({1, 0, 0, 0}, Deflate(legacy_text)))),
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
       {kIdat, Chunk("iTXt", Keyworded("XML:com.adobe.xmp", Joined({0, 0, 0, 0}, Of(packet))))},
       {},
       false,
       packet},
      {"XMP compressed",
       {Chunk("iTXt",
              Keyworded("XML:com.adobe.xmp", Joined({1, 0, 'f', 'r', 0, 0}, Deflate(Of(packet))))),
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
    ASSERT_TRUE(ReadMetadata(file, layout, &metadata, &error)) << error;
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
    EXPECT_FALSE(ReadMetadata(file, layout, &metadata, &error));
    EXPECT_FALSE(error.empty());
  }
}

// The new chunks follow IHDR; every old metadata chunk goes, everything else
// stays in its order, with the bytes after IEND. The image data is copied
// as it is, unread: its CRC is the decoder's to check.
TEST(PngChunks, RewriteKeepsEveryOtherChunk) {
  const Bytes text = Chunk("tEXt", Keyworded("Comment", Of("kept")));
  const Bytes gamma = Chunk("gAMA", {0, 0, 0xB1, 0x8F});
  Bytes idat = kIdat;
  idat.back() ^= 0xFF;
  const Bytes file =
      Png({gamma, Chunk("eXIf", kTiff), idat, text,
           Chunk("iTXt", Keyworded("XML:com.adobe.xmp", Of(std::string(4, '\0') + "<old/>")))},
          Of("trailing"));
  PngLayout layout;
  std::string error;
  ASSERT_TRUE(Parse(file, &layout, &error)) << error;
  concord::formats::PngMetadataUpdate update;
  const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  update.exif = exif;
  update.xmp = "<new/>";
  Bytes out;
  ASSERT_TRUE(Rewrite(file, layout, update, &out, &error)) << error;
  const Bytes expected =
      Png({Chunk("eXIf", exif),
           Chunk("iTXt", Keyworded("XML:com.adobe.xmp", Of(std::string(4, '\0') + "<new/>"))),
           gamma, idat, text},
          Of("trailing"));
  EXPECT_EQ(out, expected);

  // Nothing to write: the metadata chunks are only dropped.
  ASSERT_TRUE(Rewrite(file, layout, {}, &out, &error)) << error;
  EXPECT_EQ(out, Png({gamma, idat, text}, Of("trailing")));
}

// The check a save makes of its copies without reading them: the copies
// must take every kept stretch of the old file whole and in order, and put
// them inside the stretches the new file's layout shows.
TEST(PngChunks, CopiesAreCheckedAgainstTheNewLayout) {
  using concord::disk::FileStretch;
  using concord::disk::RangeCopy;
  const std::vector<FileStretch> old_kept = {{40, 10}, {70, 30}};
  const std::vector<FileStretch> new_kept = {{60, 40}};
  const struct {
    const char* name;
    std::vector<RangeCopy> copies;
    std::vector<FileStretch> found;
    bool kept;
  } cases[] = {
      {"as planned", {{40, 60, 10}, {70, 70, 30}}, new_kept, true},
      {"a stretch in two copies", {{40, 60, 10}, {70, 70, 5}, {75, 75, 25}}, new_kept, true},
      {"a stretch left out", {{40, 60, 10}}, new_kept, false},
      {"a stretch cut short", {{40, 60, 10}, {70, 70, 29}}, new_kept, false},
      {"a stretch from the wrong place", {{40, 60, 10}, {71, 70, 30}}, new_kept, false},
      {"out of order", {{70, 60, 30}, {40, 90, 10}}, new_kept, false},
      {"placed outside the new stretches", {{40, 50, 10}, {70, 70, 30}}, new_kept, false},
      {"placed over each other", {{40, 60, 10}, {70, 65, 30}}, {{60, 40}}, false},
      {"the new file holds more", {{40, 60, 10}, {70, 70, 30}}, {{60, 41}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(concord::formats::StretchesCopied(old_kept, 100, c.copies, c.found), c.kept);
  }
  const std::vector<FileStretch> new_kept_padded = {{20, 9}};
  // A container whose last chunk lacks its pad byte: the copy stops at its
  // end, and the new file's stretch holds the pad.
  const std::vector<FileStretch> unpadded = {{12, 9}};
  const std::vector<RangeCopy> copied = {{12, 20, 8}};
  EXPECT_TRUE(concord::formats::StretchesCopied(unpadded, 20, copied, new_kept_padded));
}

// The store refuses a PNG whose metadata or header chunk is corrupt with
// the reason and leaves it as it is.
TEST(PngChunks, StoreRefusesACorruptFile) {
  for (const char* chunk : {"IHDR", "eXIf", "tEXt"}) {
    SCOPED_TRACE(chunk);
    store_test::ScratchDir dir;
    const std::string file = dir.CopyFormat("full.png");
    Bytes bytes = store_test::ReadFile(file);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(chunk);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 6] ^= 0xFF;  // inside the chunk's data
    store_test::WriteFile(file, bytes);
    std::string reason;
    EXPECT_FALSE(concord::store::OpenExivStore(file, &reason));
    EXPECT_NE(reason.find("CRC"), std::string::npos) << reason;
    EXPECT_EQ(store_test::ReadFile(file), bytes);
  }
}

}  // namespace
