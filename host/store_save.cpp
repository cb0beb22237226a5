// SPDX-License-Identifier: MIT
#include "host/store_save.h"

#include <span>

#include "host/exiv_image.h"
#include "host/jpeg_segments.h"
#include "host/store_exif.h"
#include "host/store_formats.h"
#include "host/store_load.h"

namespace concord_host {
namespace {

void PrepareXmp(const StoreState& state, Exiv2::Image* image) {
  if (!state.xmp_changed) {
    image->writeXmpFromPacket(true);  // the packet as it was read, byte for byte
    return;
  }
  if (state.xmp.empty()) {
    image->clearXmpData();
    image->clearXmpPacket();
  } else {
    image->setXmpData(state.xmp);
  }
  image->writeXmpFromPacket(false);
}

std::vector<IrbResource> ResourcesToWrite(const StoreState& state, bool with_iim) {
  std::vector<IrbResource> resources = state.resources;
  const std::vector<uint8_t> iim = state.IimBytes();
  // A block without datasets is still a block, and the digest may describe
  // it: dropping the resource would leave a digest of a block the file no
  // longer has, read back as IPTC changed behind the other forms' back.
  SetResource(&resources, kIptcResourceId,
              with_iim && state.iim_present ? std::optional(iim) : std::nullopt);
  SetResource(&resources, kDigestResourceId, state.digest);
  return resources;
}

bool BuildJpeg(const StoreState& state, std::vector<uint8_t>* out, std::string* reason) {
  std::unique_ptr<Exiv2::Image> image = OpenExivImage(state.file);
  image->readMetadata();
  image->setExifData(state.exif);
  PrepareXmp(state, image.get());
  image->clearIptcData();  // the resource block is written below
  image->writeMetadata();
  const std::vector<uint8_t> written = ExivImageBytes(*image);
  JpegLayout layout;
  std::string error;
  if (!ParseJpegLayout(written, &layout, &error)) {
    *reason = "exiv2 wrote a JPEG file that cannot be read back: " + error;
    return false;
  }
  const std::vector<IrbResource> resources = ResourcesToWrite(state, true);
  const std::vector<uint8_t> block =
      resources.empty() ? std::vector<uint8_t>() : EncodeIrb(resources);
  return ReplacePhotoshopSegments(written, layout, block, out);
}

bool BuildTiff(const StoreState& state, std::vector<uint8_t>* out) {
  std::unique_ptr<Exiv2::Image> image = OpenExivImage(state.file);
  image->readMetadata();
  Exiv2::ExifData exif = state.exif;
  EraseExifKey(&exif, kIptcTagKey);
  EraseExifKey(&exif, kResourcesTagKey);
  const std::vector<uint8_t> iim = state.IimBytes();
  if (state.iim_present && !iim.empty()) {
    // exiv2 rewrites the IIM tag from its own IPTC data, re-encoded, and
    // removes the first IIM tag it finds when that data is empty: a first,
    // throw-away tag is removed and the block given here is written as is.
    Exiv2::ULongValue placeholder;
    placeholder.value_.push_back(0);
    exif.add(Exiv2::ExifKey(kIptcTagKey), &placeholder);
    Exiv2::TypeId type = Exiv2::unsignedLong;
    if (!state.iim_changed)
      type = state.iim_source == IimSource::kTiffTag ? state.iim_tag_type : Exiv2::undefined;
    if (type == Exiv2::unsignedLong && iim.size() % 4 != 0) type = Exiv2::undefined;
    auto created = Exiv2::Value::create(type);
    std::unique_ptr<Exiv2::Value> value(created.release());
    value->read(iim.data(), static_cast<long>(iim.size()), state.byte_order);
    exif.add(Exiv2::ExifKey(kIptcTagKey), value.get());
  }
  // The IIM block goes into its tag; exiv2 would drop a copy in the resources.
  const std::vector<IrbResource> resources = ResourcesToWrite(state, false);
  if (!resources.empty()) {
    const std::vector<uint8_t> block = EncodeIrb(resources);
    Exiv2::DataValue value(Exiv2::unsignedByte);
    value.read(block.data(), static_cast<long>(block.size()));
    exif.add(Exiv2::ExifKey(kResourcesTagKey), &value);
  }
  image->setExifData(exif);
  image->clearIptcData();
  PrepareXmp(state, image.get());
  image->writeMetadata();
  *out = ExivImageBytes(*image);
  return true;
}

std::string Hex(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

bool SameImageData(const StoreState& state, const StoreState& written, std::string* reason) {
  std::string error;
  if (state.format == kJpegFormatCode) {
    JpegLayout before;
    JpegLayout after;
    if (!ParseJpegLayout(state.file, &before, &error) ||
        !ParseJpegLayout(written.file, &after, &error)) {
      *reason = "the written JPEG file cannot be read back: " + error;
      return false;
    }
    if (JpegImageData(state.file, before) != JpegImageData(written.file, after)) {
      *reason = "the image data would have changed; the file was left as it is";
      return false;
    }
    return true;
  }
  // The store's Exif data has changed since the file was read: the
  // original's strips are found through the original's own directories.
  std::unique_ptr<Exiv2::Image> original = OpenExivImage(state.file);
  original->readMetadata();
  TiffImageParts data_before;
  TiffImageParts data_after;
  if (!TiffImageData(original->exifData(), state.file, &data_before, &error) ||
      !TiffImageData(written.exif, written.file, &data_after, &error)) {
    *reason = "the TIFF image data cannot be located: " + error;
    return false;
  }
  if (data_before != data_after) {
    *reason = "the image data would have changed; the file was left as it is";
    return false;
  }
  return true;
}

// The written file, as read back into a store's state, must hold the IIM
// block and digest intended and the original's image data, byte for byte.
bool Verify(const StoreState& state, const StoreState& written, std::string* reason) {
  if (!SameImageData(state, written, reason)) return false;
  const std::vector<uint8_t> expected_iim = state.IimBytes();
  const std::vector<uint8_t> no_iim;
  if ((written.iim_present ? written.iim_original : no_iim) != expected_iim) {
    *reason = "the IPTC-IIM block was not written as intended; the file was left as it is";
    return false;
  }
  if (written.digest != state.digest) {
    *reason = "the IPTC digest was not written as intended (expected " +
              (state.digest ? Hex(*state.digest) : std::string("none")) +
              "); the file was left as it is";
    return false;
  }
  return true;
}

}  // namespace

bool SaveStoreState(std::unique_ptr<StoreState>* state, std::string* reason) {
  if (SavesElsewhere(**state)) return SaveElsewhere(state, reason);
  StoreState& current = **state;
  std::vector<uint8_t> written;
  const bool built = current.format == kJpegFormatCode ? BuildJpeg(current, &written, reason)
                                                       : BuildTiff(current, &written);
  if (!built) return false;
  // The bytes are read back once, before they reach the disk: as the check
  // that they hold what was intended, and as the store's state after the
  // save, as if the file had just been opened.
  auto fresh = std::make_unique<StoreState>();
  std::string error;
  if (!LoadStoreState(current.path, std::move(written), FileIdentity{}, fresh.get(), &error)) {
    *reason = "the written file would not read back (" + error + "); the file was left as it is";
    return false;
  }
  if (!Verify(current, *fresh, reason)) return false;
  FileIdentity identity;
  if (!ReplaceFileSafely(current.path, fresh->file, &current.identity, &identity, reason))
    return false;
  fresh->identity = identity;
  *state = std::move(fresh);
  return true;
}

}  // namespace concord_host
