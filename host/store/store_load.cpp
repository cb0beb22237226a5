// SPDX-License-Identifier: MIT
#include "host/store/store_load.h"

#include <algorithm>
#include <memory>

#include "host/formats/jpeg_rewrite.h"
#include "host/formats/jpeg_segments.h"
#include "host/formats/tiff_tags.h"
#include "host/formats/tiff_walk.h"
#include "host/store/exif_required_tags.h"
#include "host/store/store_exif.h"
#include "host/store/store_png.h"
#include "host/store/store_webp.h"
#include "host/store/xmp_decode.h"

namespace concord::store {
namespace {

// The XMP packet as read: a packet exiv2 cannot parse leaves no properties
// and is kept as it is.
void LoadXmpPacket(std::string_view packet, StoreState* state) {
  state->xmp.present = !packet.empty();
  Exiv2::XmpData xmp;
  std::string ignored;
  state->xmp.unreadable = !DecodeXmpPacket(packet, &xmp, &ignored);
  if (state->xmp.unreadable) xmp.setPacket(std::string(packet));
  state->xmp.Load(std::move(xmp));
}

void NoteExifEntries(StoreState* state);

// The Exif entries of a block as read, and what the store notes of them.
// A block without a TIFF header counts as none, as readers take it.
void LoadExifEntries(std::span<const uint8_t> block, StoreState* state) {
  std::string ignored;
  if (block.empty() || !ReadExifEntries(block, &state->exif.data, &ignored))
    state->exif.data = ExifEntries();
  NoteExifEntries(state);
}

// What the store notes of the Exif entries as read.
void NoteExifEntries(StoreState* state) {
  state->exif.had_any = !state->exif.data.empty();
  state->exif.had_exif_directory = HasExifDirectory(state->exif.data);
  state->exif.had_gps_directory = HasGpsDirectory(state->exif.data);
  state->exif.original = state->exif.data;
}

// A JPEG's frame size, from its first start-of-frame segment.
void ReadJpegFrameSize(const formats::JpegHead& head, StoreState* state) {
  for (const formats::JpegSegment& segment : head.layout.segments) {
    const uint8_t m = segment.marker;
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (!frame || segment.payload_size < 5) continue;
    const uint8_t* p = head.bytes.data() + segment.payload_offset;
    state->pixel_height = static_cast<uint32_t>((p[1] << 8) | p[2]);
    state->pixel_width = static_cast<uint32_t>((p[3] << 8) | p[4]);
    return;
  }
}

// A TIFF's image size, from its first directory.
void ReadTiffImageSize(StoreState* state) {
  const auto number = [&](uint16_t tag) -> uint32_t {
    const ExifEntry* entry = state->exif.data.Find(TiffDirectoryId::kIfd0, tag);
    if (entry == nullptr) return 0;
    const std::vector<int64_t> numbers = entry->Integers(state->exif.data.BigEndian());
    return numbers.empty() || numbers.front() < 0 ? 0 : static_cast<uint32_t>(numbers.front());
  };
  state->pixel_width = number(formats::tiff_tag::kImageWidth);
  state->pixel_height = number(formats::tiff_tag::kImageLength);
}

const ExifEntry* FirstDirectoryEntry(const StoreState& state, uint16_t tag) {
  return state.exif.data.Find(TiffDirectoryId::kIfd0, tag);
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
  } else if (const ExifEntry* entry =
                 FirstDirectoryEntry(*state, formats::tiff_tag::kImageResources)) {
    resource_block = entry->bytes;
  }
  if (!resource_block.empty() && !formats::ParseIrb(resource_block, &state->resources, reason))
    return false;

  if (state->kind.IsTiff()) {
    state->iim.padded_to_longs = true;
    if (const ExifEntry* entry = FirstDirectoryEntry(*state, formats::tiff_tag::kIptcNaa)) {
      state->iim.source = IimSource::kTiffTag;
      state->iim.tag_type = static_cast<Exiv2::TypeId>(entry->type);
      state->iim.original = entry->bytes;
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
  if (!ParseFoundIim(state, reason)) return false;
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
  LoadExifEntries(formats::ExifPayload(head), state);
  ReadJpegFrameSize(head, state);
  const std::vector<std::span<const uint8_t>> packets = formats::XmpPackets(head);
  LoadXmpPacket(packets.empty() ? std::string_view()
                                : std::string_view(reinterpret_cast<const char*>(packets[0].data()),
                                                   packets[0].size()),
                state);
  state->jpeg = std::move(head);
  return ReadIimAndResources(state, reason);
}

bool WrittenJpegState(const StoreState& before, WrittenJpeg written, StoreState* state,
                      std::string* reason) {
  formats::JpegHead& head = written.head;
  const std::string& packet = *written.packet;
  const std::vector<std::span<const uint8_t>> packets = formats::XmpPackets(head);
  const auto same = [&](std::span<const uint8_t> held) {
    return held.size() == packet.size() &&
           std::equal(held.begin(), held.end(), reinterpret_cast<const uint8_t*>(packet.data()));
  };
  const bool as_written =
      packets.empty() ? packet.empty() : packets.size() == 1 && same(packets[0]);
  if (!as_written) return LoadJpegState(before.path, std::move(head), state, reason);
  state->path = before.path;
  if (const std::string problem = formats::IccProfileProblem(head); !problem.empty())
    state->warnings.push_back("the ICC profile is malformed (" + problem +
                              "); it is kept as it is");
  state->exif.data = written.exif != nullptr ? std::move(*written.exif) : before.exif.original;
  state->exif.original = state->exif.data;
  state->exif.had_any = !state->exif.data.empty();
  state->exif.had_exif_directory = HasExifDirectory(state->exif.data);
  state->exif.had_gps_directory = HasGpsDirectory(state->exif.data);
  state->pixel_width = before.pixel_width;
  state->pixel_height = before.pixel_height;
  Exiv2::XmpData xmp = *written.xmp;
  xmp.setPacket(packet);
  state->xmp.Load(std::move(xmp));
  state->xmp.present = !packet.empty();
  state->xmp.unreadable = written.unreadable;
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
  std::string error;
  if (!ReadExifEntries(state->tiff.bytes, &state->exif.data, &error)) {
    *reason = "corrupt TIFF file: " + error;
    return false;
  }
  // The entries hold all the skeleton did but the image parts' places; its
  // bytes (the metadata of the file, tens of megabytes with a large packet)
  // are not kept.
  std::vector<uint8_t>().swap(state->tiff.bytes);
  ReadTiffImageSize(state);
  if (const ExifEntry* xmp = FirstDirectoryEntry(*state, formats::tiff_tag::kXmpPacket)) {
    LoadXmpPacket(
        std::string_view(reinterpret_cast<const char*>(xmp->bytes.data()), xmp->bytes.size()),
        state);
    // The packet is the XMP form's, which keeps it as read: the entry (and
    // its copy as read) keeps its type and count but not the bytes again.
    ExifEntry kept;
    kept.directory = xmp->directory;
    kept.tag = xmp->tag;
    kept.type = xmp->type;
    kept.count = xmp->count;
    state->exif.data.Set(std::move(kept));
  } else {
    LoadXmpPacket(std::string_view(), state);
  }
  NoteExifEntries(state);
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

bool ParseFoundIim(StoreState* state, std::string* reason) {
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
  return true;
}

}  // namespace concord::store
