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
  state->exif = std::move(image->exifData());
  state->xmp = std::move(image->xmpData());
  state->byte_order = image->byteOrder();
  // A packet exiv2 cannot parse leaves no properties: the original's own
  // XMP is then simply not read, since it is never written either.
  state->xmp_index.Invalidate();

  std::string error;
  const auto resources = state->exif.findKey(Exiv2::ExifKey(kResourcesTagKey));
  if (resources != state->exif.end() &&
      !formats::ParseIrb(ExifDatumBytes(*resources, state->byte_order), &state->resources,
                         &error)) {
    *reason = "corrupt Photoshop resource block: " + error;
    return false;
  }
  const auto iptc = state->exif.findKey(Exiv2::ExifKey(kIptcTagKey));
  if (iptc != state->exif.end()) {
    state->iim_source = IimSource::kTiffTag;
    state->iim_tag_type = iptc->typeId();
    state->iim_original = ExifDatumBytes(*iptc, state->byte_order);
  } else if (const formats::IrbResource* block =
                 formats::FindResource(state->resources, formats::kIptcResourceId)) {
    state->iim_source = IimSource::kTiffResource;
    state->iim_original = block->data;
  } else if (!image->iptcData().empty()) {
    // Raw formats with an embedded JPEG (RAF) hand over their IIM datasets
    // decoded; encoded again they give the block's bytes.
    const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(image->iptcData());
    state->iim_source = IimSource::kJpegResource;
    state->iim_original.assign(encoded.pData_, encoded.pData_ + encoded.size_);
  }
  if (state->iim_source != IimSource::kNone) {
    if (!formats::IimData::Parse(state->iim_original, &state->iim, &error)) {
      *reason = "corrupt IPTC-IIM block: " + error;
      return false;
    }
    state->iim_present = true;
  }
  if (const formats::IrbResource* digest =
          formats::FindResource(state->resources, formats::kDigestResourceId))
    state->digest = digest->data;
  return true;
}

}  // namespace concord::store
