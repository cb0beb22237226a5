// SPDX-License-Identifier: MIT
#include "host/store/store_load.h"

#include <algorithm>
#include <memory>

#include "host/formats/jpeg_segments.h"
#include "host/formats/tiff_tags.h"
#include "host/formats/tiff_walk.h"
#include "host/store/exif_required_tags.h"
#include "host/store/exiv_image.h"
#include "host/store/store_exif.h"
#include "host/store/store_png.h"
#include "host/store/store_webp.h"
#include "host/store/xmp_decode.h"

namespace concord::store {
namespace {

// Exif and XMP through exiv2, from the metadata alone (bytes exiv2 reads
// where they lie); its data are taken over rather than copied. The Exif as
// read is kept beside it: a save writes only what differs.
bool ReadExivMetadata(const std::vector<uint8_t>& bytes, StoreState* state, std::string* reason) {
  std::unique_ptr<Exiv2::Image> image;
  try {
    image = OpenExivImage(bytes);
    image->readMetadata();
  } catch (const std::exception& e) {
    *reason = std::string("corrupt or unreadable file: ") + e.what();
    return false;
  }
  state->exif.data = std::move(image->exifData());
  state->exif.had_any = !state->exif.data.empty();
  state->exif.had_exif_directory = HasExifDirectory(state->exif.data);
  state->exif.had_gps_directory = HasGpsDirectory(state->exif.data);
  state->pixel_width = static_cast<uint32_t>(std::max(image->pixelWidth(), 0));
  state->pixel_height = static_cast<uint32_t>(std::max(image->pixelHeight(), 0));
  state->xmp.Load(std::move(image->xmpData()));
  state->exif.byte_order = image->byteOrder();
  state->exif.original = state->exif.data;
  // readMetadata has decoded the packet once already and kept it, as read,
  // in the XMP data (TIFF files keep it nowhere else). Image::xmpPacket()
  // would encode the data afresh, so it is not asked for.
  const std::string& packet = state->xmp.Data().xmpPacket();
  state->xmp.present = !packet.empty();
  // A packet exiv2 cannot parse leaves no properties behind; so does a valid
  // one that has none, and only for that rare packet is a second parse
  // needed to tell the two apart.
  if (!packet.empty() && state->xmp.Empty()) {
    Exiv2::XmpData check;
    std::string ignored;
    state->xmp.unreadable = !DecodeXmpProperties(packet, &check, &ignored);
  }
  return true;
}

// A JPEG's XMP packet, decoded here rather than by exiv2, whose decoder
// holds a lock over the whole process: the first XMP segment's, as exiv2
// would read it. A packet that cannot be parsed leaves no properties.
void DecodeJpegXmp(const formats::JpegHead& head, StoreState* state) {
  const std::vector<std::span<const uint8_t>> packets = formats::XmpPackets(head);
  Exiv2::XmpData xmp;
  std::string ignored;
  bool readable = true;
  if (!packets.empty() && !packets.front().empty()) {
    const std::string_view packet(reinterpret_cast<const char*>(packets.front().data()),
                                  packets.front().size());
    readable = DecodeXmpPacket(packet, &xmp, &ignored);
  }
  state->xmp.present = !xmp.xmpPacket().empty();
  state->xmp.unreadable = !readable;
  state->xmp.Load(std::move(xmp));
}

// The strip and tile entries exiv2 decoded from the skeleton point at its
// placeholders; the Exif data gets the file's own offsets and sizes (what a
// host reading those tags should see).
void RestoreTiffImageTags(StoreState* state) {
  const std::vector<formats::TiffImagePart>& parts = state->tiff.parts;
  for (Exiv2::Exifdatum& datum : state->exif.data) {
    const uint16_t tag = datum.tag();
    if ((tag != formats::tiff_tag::kStripOffsets && tag != formats::tiff_tag::kTileOffsets &&
         tag != formats::tiff_tag::kJpegInterchangeFormat) ||
        datum.count() <= 0)
      continue;
    Exiv2::ULongValue offsets;
    Exiv2::ULongValue sizes;
    bool placeholders = true;
    for (long i = 0; i < datum.count() && placeholders; ++i) {
      const std::optional<uint32_t> part =
          formats::TiffPlaceholderAt(state->tiff.bytes, static_cast<uint64_t>(datum.toLong(i)));
      placeholders = part && *part < parts.size();
      if (!placeholders) break;
      offsets.value_.push_back(static_cast<uint32_t>(parts[*part].offset));
      sizes.value_.push_back(static_cast<uint32_t>(parts[*part].size));
    }
    if (!placeholders) continue;  // a thumbnail's data, held in the skeleton itself
    const auto counts = state->exif.data.findKey(
        Exiv2::ExifKey(formats::tiff_tag::CountsTagOf(tag), datum.groupName()));
    if (counts != state->exif.data.end()) {
      counts->setValue(&sizes);
    }
    datum.setValue(&offsets);
  }
}

void NoteDuplicates(StoreState* state) {
  const auto count = [&](uint16_t id) {
    return std::count_if(state->resources.begin(), state->resources.end(),
                         [id](const formats::IrbResource& r) { return r.id == id; });
  };
  if (const auto n = count(formats::kIptcResourceId); n > 1) {
    state->duplicates.push_back("the IIM block (image resource 1028) is stored " +
                                std::to_string(n) + " times");
  }
  if (const auto n = count(formats::kDigestResourceId); n > 1) {
    state->duplicates.push_back("the IPTC digest (image resource 1061) is stored " +
                                std::to_string(n) + " times");
  }
  if (state->iim.source == IimSource::kTiffTag && count(formats::kIptcResourceId) > 0) {
    state->duplicates.push_back(
        "the IIM block is stored both in tag 33723 and in image resource 1028");
  }
}

// The image resources (and in them the IIM block and the digest) come from
// the APP13 segments of a JPEG and from tag 34377 of a TIFF; a TIFF's IIM
// block is normally in its own tag 33723.
bool ReadIimAndResources(StoreState* state, std::string* reason) {
  std::vector<uint8_t> resource_block;
  if (state->kind.IsJpeg()) {
    resource_block = formats::PhotoshopResourceBlock(state->jpeg.bytes, state->jpeg.layout);
  } else {
    const auto it = state->exif.data.findKey(Exiv2::ExifKey(kResourcesTagKey));
    if (it != state->exif.data.end()) resource_block = ExifDatumBytes(*it, state->exif.byte_order);
  }
  if (!resource_block.empty() && !formats::ParseIrb(resource_block, &state->resources, reason))
    return false;

  if (state->kind.IsTiff()) {
    state->iim.padded_to_longs = true;
    const auto it = state->exif.data.findKey(Exiv2::ExifKey(kIptcTagKey));
    if (it != state->exif.data.end()) {
      state->iim.source = IimSource::kTiffTag;
      state->iim.tag_type = it->typeId();
      state->iim.original = ExifDatumBytes(*it, state->exif.byte_order);
    }
  }
  if (state->iim.source == IimSource::kNone) {
    if (const formats::IrbResource* iptc =
            formats::FindResource(state->resources, formats::kIptcResourceId)) {
      state->iim.source =
          state->kind.IsJpeg() ? IimSource::kJpegResource : IimSource::kTiffResource;
      state->iim.original = iptc->data;
    }
  }
  if (state->iim.source != IimSource::kNone) {
    std::string error;
    if (!formats::IimData::Parse(state->iim.original, &state->iim.data, &error)) {
      *reason = "corrupt IPTC-IIM block: " + error;
      return false;
    }
    state->iim.present = true;
  }
  if (const formats::IrbResource* digest =
          formats::FindResource(state->resources, formats::kDigestResourceId))
    state->iim.digest = digest->data;
  NoteDuplicates(state);
  return true;
}

}  // namespace

bool LoadJpegState(const std::string& path, formats::JpegHead head, StoreState* state,
                   std::string* reason) {
  state->path = path;
  if (const std::string problem = formats::IccProfileProblem(head); !problem.empty())
    state->warnings.push_back("the ICC profile is malformed (" + problem +
                              "); it is kept as it is");
  const std::vector<uint8_t> view = formats::ExivJpegView(head, false);
  if (!ReadExivMetadata(view, state, reason)) return false;
  DecodeJpegXmp(head, state);
  state->jpeg = std::move(head);
  return ReadIimAndResources(state, reason);
}

bool LoadWrittenJpegState(const std::string& path, formats::JpegHead head,
                          const Exiv2::XmpData& xmp, const std::string& packet, bool unreadable,
                          StoreState* state, std::string* reason) {
  const std::vector<std::span<const uint8_t>> packets = formats::XmpPackets(head);
  const auto same = [&](std::span<const uint8_t> held) {
    return held.size() == packet.size() &&
           std::equal(held.begin(), held.end(), reinterpret_cast<const uint8_t*>(packet.data()));
  };
  const bool as_written =
      packets.empty() ? packet.empty() : packets.size() == 1 && same(packets[0]);
  if (!as_written) return LoadJpegState(path, std::move(head), state, reason);
  state->path = path;
  if (const std::string problem = formats::IccProfileProblem(head); !problem.empty())
    state->warnings.push_back("the ICC profile is malformed (" + problem +
                              "); it is kept as it is");
  const std::vector<uint8_t> view = formats::ExivJpegView(head, false);
  if (!ReadExivMetadata(view, state, reason)) return false;
  Exiv2::XmpData written = xmp;
  written.setPacket(packet);
  state->xmp.Load(std::move(written));
  state->xmp.present = !packet.empty();
  state->xmp.unreadable = unreadable;
  state->jpeg = std::move(head);
  return ReadIimAndResources(state, reason);
}

// The size of the XMP packet (tag 700 of the first directory) in a TIFF's
// skeleton, measured before exiv2 parses it; 0 for none. Only a skeleton
// larger than the limit can hold a packet past it.
uint64_t TiffXmpSize(const std::vector<uint8_t>& skeleton) {
  if (skeleton.size() <= XmpPacketLimit()) return 0;
  formats::TiffWalk walk;
  std::string ignored;
  const disk::MemoryByteSource source(skeleton);
  if (!formats::WalkTiff(source, &walk, &ignored) || walk.directories.empty()) return 0;
  const formats::TiffEntry* xmp = walk.directories.front().Find(formats::tiff_tag::kXmpPacket);
  return xmp != nullptr ? xmp->value_size : 0;
}

bool LoadTiffState(const std::string& path, formats::TiffSkeleton skeleton, StoreState* state,
                   std::string* reason) {
  if (const uint64_t xmp = TiffXmpSize(skeleton.bytes); xmp > XmpPacketLimit()) {
    *reason = XmpTooLarge("the file's XMP packet", xmp);
    return false;
  }
  state->path = path;
  state->tiff = std::move(skeleton);
  if (!ReadExivMetadata(state->tiff.bytes, state, reason)) return false;
  RestoreTiffImageTags(state);
  state->exif.original = state->exif.data;
  return ReadIimAndResources(state, reason);
}

namespace {

// Reads the file by the container its kind names.
bool LoadContainer(const std::string& path, const disk::ByteSource& source, StoreState* state,
                   std::string* reason) {
  std::string error;
  switch (state->kind.container) {
    case Container::kJpeg: {
      formats::JpegHead head;
      if (!formats::ReadJpegHead(source, &head, &error)) {
        *reason = error;
        return false;
      }
      return LoadJpegState(path, std::move(head), state, reason);
    }
    case Container::kTiff: {
      formats::TiffSkeleton skeleton;
      if (!formats::ReadTiffSkeleton(source, &skeleton, &error)) {
        *reason = "corrupt TIFF file: " + error;
        return false;
      }
      return LoadTiffState(path, std::move(skeleton), state, reason);
    }
    case Container::kPng:
      state->path = path;
      return LoadPngState(source, state, reason);
    case Container::kWebp:
      state->path = path;
      return LoadWebpState(source, state, reason);
    default:
      *reason = std::string("not a JPEG, TIFF, PNG or WebP file (") +
                FileFormatName(state->kind.format) + ")";
      return false;
  }
}

}  // namespace

bool LoadStoreState(const std::string& path, const disk::ByteSource& source, StoreState* state,
                    std::string* reason) {
  return LoadContainer(path, source, state, reason);
}

}  // namespace concord::store
