// SPDX-License-Identifier: MIT
#include "host/store/store_original.h"

#include <memory>

#include "host/store/exiv_image.h"

namespace concord::store {

bool LoadReadOnlyOriginal(const std::string& path, StoreState* state, std::string* reason) {
  std::unique_ptr<Exiv2::Image> image;
  try {
    auto opened = Exiv2::ImageFactory::open(path);
    image.reset(opened.release());
    image->readMetadata();
  } catch (const std::exception& e) {
    *reason = std::string("corrupt or unreadable file: ") + e.what();
    return false;
  }
  state->path = path;
  state->exif.data = std::move(image->exifData());
  state->xmp.Load(std::move(image->xmpData()));
  state->exif.byte_order = image->byteOrder();
  // A packet exiv2 cannot parse leaves no properties: the original's own
  // XMP is then simply not read, since it is never written either.

  std::string error;
  const auto resources = state->exif.data.findKey(Exiv2::ExifKey(kResourcesTagKey));
  if (resources != state->exif.data.end() &&
      !formats::ParseIrb(ExifDatumBytes(*resources, state->exif.byte_order), &state->resources,
                         &error)) {
    *reason = "corrupt Photoshop resource block: " + error;
    return false;
  }
  const auto iptc = state->exif.data.findKey(Exiv2::ExifKey(kIptcTagKey));
  if (iptc != state->exif.data.end()) {
    state->iim.source = IimSource::kTiffTag;
    state->iim.tag_type = iptc->typeId();
    state->iim.original = ExifDatumBytes(*iptc, state->exif.byte_order);
  } else if (const formats::IrbResource* block =
                 formats::FindResource(state->resources, formats::kIptcResourceId)) {
    state->iim.source = IimSource::kTiffResource;
    state->iim.original = block->data;
  } else if (!image->iptcData().empty()) {
    // Raw formats with an embedded JPEG (RAF) hand over their IIM datasets
    // decoded; encoded again they give the block's bytes.
    const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(image->iptcData());
    state->iim.source = IimSource::kJpegResource;
    state->iim.original.assign(encoded.pData_, encoded.pData_ + encoded.size_);
  }
  if (state->iim.source != IimSource::kNone) {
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
