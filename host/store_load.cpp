// SPDX-License-Identifier: MIT
#include "host/store_load.h"

#include <memory>

#include "host/exiv_image.h"
#include "host/jpeg_segments.h"
#include "host/store_formats.h"

namespace concord_host {
namespace {

bool DetectFormat(const std::vector<uint8_t>& bytes, StoreState* state, std::string* reason) {
  int type = Exiv2::ImageType::none;
  try {
    type = Exiv2::ImageFactory::getType(bytes.data(), static_cast<long>(bytes.size()));
  } catch (const std::exception&) {
    // Too short to tell: not an image of any kind.
  }
  if (type == Exiv2::ImageType::jpeg) {
    state->format = kJpegFormatCode;
  } else if (type == Exiv2::ImageType::tiff) {
    state->format = kTiffFormatCode;
  } else {
    *reason = std::string("not a JPEG or TIFF file (") + ExivImageTypeName(type) + ")";
    return false;
  }
  return true;
}

// Exif and XMP through exiv2; the image itself is dropped afterwards, its
// data taken over rather than copied.
bool ReadExivMetadata(const std::vector<uint8_t>& bytes, StoreState* state, std::string* reason) {
  std::unique_ptr<Exiv2::Image> image;
  try {
    image = OpenExivImage(bytes);
    image->readMetadata();
  } catch (const std::exception& e) {
    *reason = std::string("corrupt or unreadable file: ") + e.what();
    return false;
  }
  state->exif = std::move(image->exifData());
  state->xmp = std::move(image->xmpData());
  state->xmp_index.Invalidate();
  state->byte_order = image->byteOrder();
  // readMetadata has decoded the packet once already and kept it, as read,
  // in the XMP data (TIFF files keep it nowhere else). Image::xmpPacket()
  // would encode the data afresh, and every decode and encode holds exiv2's
  // process-wide XMP lock, so neither is repeated here.
  const std::string& packet = state->xmp.xmpPacket();
  state->xmp_packet_present = !packet.empty();
  // A packet exiv2 cannot parse leaves no properties behind; so does a valid
  // one that has none, and only for that rare packet is a second parse
  // needed to tell the two apart.
  if (!packet.empty() && state->xmp.empty()) {
    Exiv2::XmpData check;
    state->xmp_unreadable = Exiv2::XmpParser::decode(check, packet) != 0;
  }
  return true;
}

// The image resources (and in them the IIM block and the digest) come from
// the APP13 segments of a JPEG and from tag 34377 of a TIFF; a TIFF's IIM
// block is normally in its own tag 33723.
bool ReadIimAndResources(const std::vector<uint8_t>& bytes, StoreState* state,
                         std::string* reason) {
  std::vector<uint8_t> resource_block;
  if (state->format == kJpegFormatCode) {
    JpegLayout layout;
    if (!ParseJpegLayout(bytes, &layout, reason)) return false;
    resource_block = PhotoshopResourceBlock(bytes, layout);
  } else {
    const auto it = state->exif.findKey(Exiv2::ExifKey(kResourcesTagKey));
    if (it != state->exif.end()) resource_block = ExifDatumBytes(*it, state->byte_order);
  }
  if (!resource_block.empty() && !ParseIrb(resource_block, &state->resources, reason)) return false;

  if (state->format == kTiffFormatCode) {
    const auto it = state->exif.findKey(Exiv2::ExifKey(kIptcTagKey));
    if (it != state->exif.end()) {
      state->iim_source = IimSource::kTiffTag;
      state->iim_tag_type = it->typeId();
      state->iim_original = ExifDatumBytes(*it, state->byte_order);
    }
  }
  if (state->iim_source == IimSource::kNone) {
    if (const IrbResource* iptc = FindResource(state->resources, kIptcResourceId)) {
      state->iim_source =
          state->format == kJpegFormatCode ? IimSource::kJpegResource : IimSource::kTiffResource;
      state->iim_original = iptc->data;
    }
  }
  if (state->iim_source != IimSource::kNone) {
    std::string error;
    if (!IimData::Parse(state->iim_original, &state->iim, &error)) {
      *reason = "corrupt IPTC-IIM block: " + error;
      return false;
    }
    state->iim_present = true;
  }
  if (const IrbResource* digest = FindResource(state->resources, kDigestResourceId))
    state->digest = digest->data;
  return true;
}

}  // namespace

bool LoadStoreState(const std::string& path, std::vector<uint8_t> bytes,
                    const FileIdentity& identity, StoreState* state, std::string* reason) {
  if (LoadsElsewhere(bytes)) return LoadElsewhere(path, std::move(bytes), identity, state, reason);
  state->path = path;
  state->identity = identity;
  if (!DetectFormat(bytes, state, reason)) return false;
  if (!ReadExivMetadata(bytes, state, reason)) return false;
  if (state->format == kTiffFormatCode) {
    // exiv2 reads what it can of a truncated TIFF; a file whose image data
    // is not all there is not one to write back.
    TiffImageParts data;
    std::string error;
    if (!TiffImageData(state->exif, bytes, &data, &error) || data.empty()) {
      *reason = "corrupt TIFF file: " +
                (error.empty() ? std::string("it has no strips or tiles") : error);
      return false;
    }
  }
  if (!ReadIimAndResources(bytes, state, reason)) return false;
  state->file = std::move(bytes);
  return true;
}

}  // namespace concord_host
