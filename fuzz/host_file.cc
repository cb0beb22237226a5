// SPDX-License-Identifier: MIT
// The concord tool's own byte-level file code: the JPEG marker layout, the
// "Photoshop 3.0" APP13 resource block, the image resources and the IIM
// datasets. The first byte chooses how the rest is read (a whole JPEG file,
// a bare resource block or bare IIM datasets) and how the resources are
// then written back: with the IPTC digest patched to the MD5 of the IIM
// resource, or with both removed, optionally beside a resource large enough
// to be split over several segments. The rewritten file is read again and
// must give back exactly what was written, keep every other segment and the
// image data byte for byte, and hold segments that all fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/formats/byte_reader.h"
#include "host/formats/iim_data.h"
#include "host/formats/jpeg_segments.h"
#include "host/formats/md5_digest.h"
#include "host/formats/photoshop_irb.h"
#include "host/formats/utf16.h"

namespace {

using concord::formats::IimData;
using concord::formats::IimDataset;
using concord::formats::IrbResource;
using concord::formats::JpegLayout;
using concord::formats::JpegSegment;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

using Bytes = std::vector<uint8_t>;

// The mode byte.
constexpr uint8_t kModeMask = 0x03;          // 0 and 3 JPEG file, 1 resource block, 2 IIM
constexpr uint8_t kRemoveBoth = 0x04;        // drop 1028 and 1061 instead of patching
constexpr uint8_t kAddLargeResource = 0x08;  // the top nibble gives its size
constexpr uint16_t kLargeResourceId = 0x0FA0;
constexpr size_t kLargeResourceUnit = 9001;  // odd: the pad byte is exercised too
// A segment's payload holds at most this many resource bytes after the
// 14-byte signature.
constexpr size_t kMaxChunk = 0xFFFF - 2 - 14;

// SOI, a JFIF APP0, an Exif-like APP1, DQT, SOS with a few scan bytes
// (one of them a stuffed 0xFF 0x00) and EOI: a file with no Photoshop
// segment, so the block goes in after the application segments.
const Bytes kBaseJpeg = {0xFF, 0xD8,                                                // SOI
                         0xFF, 0xE0, 0x00, 0x07, 'J',  'F',  'I', 'F', 0x00,        // APP0
                         0xFF, 0xE1, 0x00, 0x08, 'E',  'x',  'i', 'f', 0x00, 0x00,  // APP1
                         0xFF, 0xDB, 0x00, 0x04, 0x00, 0x01,                        // DQT
                         0xFF, 0xDA, 0x00, 0x04, 0x01, 0x00,                        // SOS
                         0xA0, 0x4E, 0xFF, 0x00, 0x3F, 0xFF, 0xD9};                 // scan, EOI

bool SameResources(const std::vector<IrbResource>& a, const std::vector<IrbResource>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].signature != b[i].signature || a[i].id != b[i].id || a[i].name != b[i].name ||
        a[i].data != b[i].data)
      return false;
  }
  return true;
}

bool SameDatasets(const std::vector<IimDataset>& a, const std::vector<IimDataset>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].record != b[i].record || a[i].number != b[i].number || a[i].data != b[i].data)
      return false;
  }
  return true;
}

Bytes SegmentBytes(std::span<const uint8_t> file, const JpegSegment& segment) {
  return Bytes(file.begin() + static_cast<ptrdiff_t>(segment.offset),
               file.begin() + static_cast<ptrdiff_t>(segment.offset + segment.size));
}

// Every segment other than a Photoshop one, whole, in file order.
std::vector<Bytes> OtherSegments(std::span<const uint8_t> file, const JpegLayout& layout) {
  std::vector<Bytes> kept;
  for (const JpegSegment& segment : layout.segments) {
    if (!concord::formats::IsPhotoshopSegment(file, segment))
      kept.push_back(SegmentBytes(file, segment));
  }
  return kept;
}

// The layout lies inside the file, segment after segment, up to the scan.
void CheckLayoutFits(std::span<const uint8_t> file, const JpegLayout& layout) {
  size_t at = 2;
  for (const JpegSegment& segment : layout.segments) {
    Require(segment.offset == at);
    Require(concord::formats::RangeFits(segment.offset, segment.size, file.size()));
    Require(segment.payload_offset >= segment.offset);
    Require(segment.payload_offset + segment.payload_size == segment.offset + segment.size);
    Require(file[segment.offset] == 0xFF);
    at = segment.offset + segment.size;
  }
  Require(layout.scan_offset == at);
  Require(layout.scan_offset < file.size() && file[layout.scan_offset] == 0xFF);
}

// The IIM datasets encode to bytes that parse back to the same datasets in
// record order, also when padded to four-byte units as TIFF stores them, and
// their text survives being stored again.
void CheckIim(std::span<const uint8_t> bytes) {
  IimData iim;
  std::string error;
  if (!IimData::Parse(bytes, &iim, &error)) {
    Require(!error.empty());
    return;
  }
  std::vector<IimDataset> ordered;
  for (int record = 0; record <= 255; ++record) {
    for (const IimDataset& dataset : iim.Datasets()) {
      if (dataset.record == record) ordered.push_back(dataset);
    }
  }
  const Bytes encoded = iim.Encode();
  IimData again;
  Require(IimData::Parse(encoded, &again, &error));
  Require(SameDatasets(again.Datasets(), ordered));
  Require(again.Encode() == encoded);
  Bytes padded = encoded;
  padded.resize((padded.size() + 3) / 4 * 4, 0);
  IimData from_padded;
  Require(IimData::Parse(padded, &from_padded, &error));
  Require(SameDatasets(from_padded.Datasets(), ordered));

  // Every value's bytes: valid UTF-8 converts both ways unchanged, Latin-1
  // always does, and a value cut to its dataset's limit ends on a character
  // boundary.
  for (const IimDataset& dataset : iim.Datasets()) {
    const std::string_view chars(reinterpret_cast<const char*>(dataset.data.data()),
                                 dataset.data.size());
    std::u16string text;
    std::string back;
    const bool valid = concord::formats::IsValidUtf8(chars);
    Require(concord::formats::Utf8ToUtf16(chars, &text) == valid);
    if (valid) Require(concord::formats::Utf16ToUtf8(text, &back) && back == chars);
    Require(concord::formats::Utf16ToLatin1(concord::formats::Latin1ToUtf16(chars), &back) &&
            back == chars);
    const size_t limit = concord::formats::DatasetLimit(dataset.number);
    if (limit == 0) continue;
    const size_t cut = concord::formats::Utf8PrefixLength(chars, limit);
    Require(cut <= limit && concord::formats::IsValidUtf8(chars.substr(0, cut)));
    if (valid && chars.size() <= limit) Require(cut == chars.size());
  }

  // Replacing a number's datasets leaves the others where they were; the
  // record version is added once.
  if (!iim.Empty()) {
    const IimDataset& first = iim.Datasets().front();
    IimData copy = iim;
    const std::vector<Bytes> values = {first.data, Bytes{0x41}};
    copy.Replace(first.record, first.number, values);
    const std::vector<const IimDataset*> found = copy.Find(first.record, first.number);
    Require(found.size() == 2 && found[0]->data == values[0] && found[1]->data == values[1]);
    Require(!copy.Replace(first.record, first.number, values));
    Require(copy.Replace(first.record, first.number, {}) || values.empty());
    std::vector<const IimDataset*> others;
    for (const IimDataset& d : iim.Datasets()) {
      if (d.record != first.record || d.number != first.number) others.push_back(&d);
    }
    Require(copy.Datasets().size() == others.size());
    for (size_t i = 0; i < others.size(); ++i) {
      Require(copy.Datasets()[i].record == others[i]->record &&
              copy.Datasets()[i].number == others[i]->number &&
              copy.Datasets()[i].data == others[i]->data);
    }
    copy.AddRecordVersions();
    Require(copy.Find(1, 0).size() == 1 || !iim.Find(1, 0).empty());
    Require(copy.Find(2, 0).size() == 1 || !iim.Find(2, 0).empty());
  }

  // Each text value of record 2, stored again through the block's own text
  // encoding, reads back unchanged; a switch to UTF-8 on the way keeps the
  // text of every other dataset.
  for (const IimDataset& dataset : iim.Datasets()) {
    if (dataset.record != 2) continue;
    const std::u16string text = iim.DecodeText(dataset.data);
    std::string normalised;
    std::string twice;
    switch (concord::formats::DatasetKind(dataset.number)) {
      case concord::formats::IimKind::kDate:
        if (concord::formats::NormaliseIimDate(text, &normalised)) {
          Require(concord::formats::NormaliseIimDate(
              std::u16string(normalised.begin(), normalised.end()), &twice));
          Require(twice == normalised);
        }
        continue;
      case concord::formats::IimKind::kTime:
        if (concord::formats::NormaliseIimTime(text, &normalised)) {
          Require(concord::formats::NormaliseIimTime(
              std::u16string(normalised.begin(), normalised.end()), &twice));
          Require(twice == normalised);
        }
        continue;
      case concord::formats::IimKind::kText:
        break;
      default:
        continue;
    }
    IimData copy = iim;
    Bytes stored;
    bool switched = false;
    if (!copy.EncodeText(text, &stored, &switched)) continue;
    Require(copy.DecodeText(stored) == text);
    // Datasets of record 2 and up, in order (a switch adds only to record
    // 1): text of record 2 reads the same, every other value keeps its bytes.
    std::vector<const IimDataset*> before;
    std::vector<const IimDataset*> after;
    for (const IimDataset& d : iim.Datasets()) {
      if (d.record >= 2) before.push_back(&d);
    }
    for (const IimDataset& d : copy.Datasets()) {
      if (d.record >= 2) after.push_back(&d);
    }
    Require(before.size() == after.size());
    for (size_t i = 0; i < before.size(); ++i) {
      Require(before[i]->record == after[i]->record && before[i]->number == after[i]->number);
      if (before[i]->record == 2 &&
          concord::formats::DatasetKind(before[i]->number) == concord::formats::IimKind::kText) {
        Require(iim.DecodeText(before[i]->data) == copy.DecodeText(after[i]->data));
      } else {
        Require(before[i]->data == after[i]->data);
      }
    }
    if (switched) Require(copy.Charset() == concord::formats::IimCharset::kUtf8);
  }
}

// Puts the block into the file in place of its Photoshop segments, reads the
// result again and checks it against the input. expected: the resources the
// block was encoded from, when it was; digest_patched: 1061 must then be the
// MD5 of 1028, else neither may be there.
void RewriteBlock(std::span<const uint8_t> file, const JpegLayout& layout,
                  std::span<const uint8_t> block, const std::vector<IrbResource>* expected,
                  std::optional<bool> digest_patched, Bytes* written = nullptr) {
  Bytes out;
  Require(concord::formats::ReplacePhotoshopSegments(file, layout, block, &out));
  JpegLayout after;
  std::string error;
  Require(concord::formats::ParseJpegLayout(out, &after, &error));
  CheckLayoutFits(out, after);

  Require(concord::formats::JpegImageData(file, layout) ==
          concord::formats::JpegImageData(out, after));
  Require(OtherSegments(file, layout) == OtherSegments(out, after));
  Require(file.size() - layout.scan_offset == out.size() - after.scan_offset);
  Require(std::memcmp(file.data() + layout.scan_offset, out.data() + after.scan_offset,
                      file.size() - layout.scan_offset) == 0);

  // The new segments are full but for the last, and follow one another.
  size_t photoshop = 0;
  size_t last_end = 0;
  size_t carried = 0;
  for (const JpegSegment& segment : after.segments) {
    if (!concord::formats::IsPhotoshopSegment(out, segment)) continue;
    Require(segment.marker == 0xED && segment.size == segment.payload_size + 4);
    Require(photoshop == 0 || segment.offset == last_end);
    const size_t chunk = segment.payload_size - 14;
    Require(chunk > 0 && chunk <= kMaxChunk);
    carried += chunk;
    Require(chunk == kMaxChunk || carried == block.size());
    last_end = segment.offset + segment.size;
    ++photoshop;
  }
  Require(photoshop == (block.size() + kMaxChunk - 1) / kMaxChunk);
  Require(concord::formats::PhotoshopResourceBlock(out, after) ==
          Bytes(block.begin(), block.end()));

  // Writing the same block again changes nothing.
  Bytes again;
  Require(concord::formats::ReplacePhotoshopSegments(out, after, block, &again));
  Require(again == out);

  if (expected != nullptr) {
    std::vector<IrbResource> read;
    Require(concord::formats::ParseIrb(concord::formats::PhotoshopResourceBlock(out, after), &read,
                                       &error));
    Require(SameResources(read, *expected));
    const IrbResource* iim =
        concord::formats::FindResource(read, concord::formats::kIptcResourceId);
    const IrbResource* digest =
        concord::formats::FindResource(read, concord::formats::kDigestResourceId);
    if (digest_patched == true && iim != nullptr) {
      const concord::formats::Md5Digest md5 = concord::formats::Md5Of(iim->data);
      Require(digest != nullptr && digest->data == Bytes(md5.begin(), md5.end()));
    } else if (digest_patched == false) {
      Require(iim == nullptr && digest == nullptr);
    }
    if (iim != nullptr) CheckIim(iim->data);
  }
  if (written != nullptr) *written = std::move(out);
}

// Writes the resources into the file the way a save does: the digest
// patched or both IPTC resources removed, and checks what a later read sees.
void Rewrite(std::span<const uint8_t> file, const JpegLayout& layout,
             std::vector<IrbResource> resources, uint8_t mode) {
  if (mode & kAddLargeResource) {
    Bytes large(kLargeResourceUnit * ((mode >> 4) + 1));
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + mode);
    concord::formats::SetResource(&resources, kLargeResourceId, std::move(large));
  }
  const bool remove = (mode & kRemoveBoth) != 0;
  if (remove) {
    concord::formats::SetResource(&resources, concord::formats::kIptcResourceId, std::nullopt);
    concord::formats::SetResource(&resources, concord::formats::kDigestResourceId, std::nullopt);
  } else if (const IrbResource* iim =
                 concord::formats::FindResource(resources, concord::formats::kIptcResourceId)) {
    const concord::formats::Md5Digest digest = concord::formats::Md5Of(iim->data);
    concord::formats::SetResource(&resources, concord::formats::kDigestResourceId,
                                  Bytes(digest.begin(), digest.end()));
  }
  const Bytes block = resources.empty() ? Bytes() : concord::formats::EncodeIrb(resources);
  RewriteBlock(file, layout, block, &resources, !remove);
}

// A bare block or IIM bytes: written into a file that has no Photoshop
// segment yet, read back from it, then rewritten there.
void RewriteIntoBase(std::span<const uint8_t> block, const std::vector<IrbResource>* resources,
                     uint8_t mode) {
  JpegLayout base_layout;
  std::string error;
  Require(concord::formats::ParseJpegLayout(kBaseJpeg, &base_layout, &error));
  Bytes file;
  RewriteBlock(kBaseJpeg, base_layout, block, resources, std::nullopt, &file);
  if (resources == nullptr) return;
  JpegLayout layout;
  Require(concord::formats::ParseJpegLayout(file, &layout, &error));
  Rewrite(file, layout, *resources, mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::span<const uint8_t> rest(data + 1, size - 1);
  std::string error;
  switch (mode & kModeMask) {
    case 1: {  // a bare resource block
      std::vector<IrbResource> resources;
      if (!concord::formats::ParseIrb(rest, &resources, &error)) {
        Require(!error.empty());
        RewriteIntoBase(rest, nullptr, mode);
        return 0;
      }
      // What was read encodes to bytes that read back the same.
      const Bytes encoded = resources.empty() ? Bytes() : concord::formats::EncodeIrb(resources);
      RewriteIntoBase(encoded, &resources, mode);
      return 0;
    }
    case 2: {  // bare IIM datasets, as resource 1028
      CheckIim(rest);
      IrbResource iim;
      std::memcpy(iim.signature.data(), "8BIM", 4);
      iim.id = concord::formats::kIptcResourceId;
      iim.data.assign(rest.begin(), rest.end());
      const std::vector<IrbResource> resources = {iim};
      RewriteIntoBase(concord::formats::EncodeIrb(resources), &resources, mode);
      return 0;
    }
    default: {  // a whole JPEG file
      JpegLayout layout;
      if (!concord::formats::ParseJpegLayout(rest, &layout, &error)) {
        Require(!error.empty());
        return 0;
      }
      CheckLayoutFits(rest, layout);
      const Bytes block = concord::formats::PhotoshopResourceBlock(rest, layout);
      std::vector<IrbResource> resources;
      if (block.empty() || concord::formats::ParseIrb(block, &resources, &error)) {
        Rewrite(rest, layout, std::move(resources), mode);
      } else {
        // A block a read refuses still moves between segments unchanged.
        Require(!error.empty());
        RewriteBlock(rest, layout, block, nullptr, std::nullopt);
      }
      return 0;
    }
  }
}
